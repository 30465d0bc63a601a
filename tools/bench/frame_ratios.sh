#!/usr/bin/env bash
# Frame cost of two builds side by side, track by track: fragments shaded and passing the depth
# test per pixel, the median frame time, and the time as a ratio of the reference build, with
# the runs alternated and pinned so that both builds see the same machine. With ImageMagick's
# compare, also the PSNR of each track's last frame against the reference's.
#
#   tools/bench/frame_ratios.sh REFERENCE_EXE EXE [TRACK...]
#   environment: SIZE (1280x720), FRAMES (150), WARMUP (90: the frames of the fade-in, left out
#   of the figures), ROUNDS (3), CPUS (0,1), OUT (a temporary folder), CONTENT (a folder of loose
#   media both builds draw, for the same interior in both; default: each its own)
set -euo pipefail

reference=${1:?reference program}
candidate=${2:?program to measure}
shift 2
tracks=("$@")
[ ${#tracks[@]} -gt 0 ] || tracks=(0 1 2 3 4 5 6 7 8 9 10 11)
size=${SIZE:-1280x720}
frames=${FRAMES:-150}
warmup=${WARMUP:-90}
content=()
[ -z "${CONTENT:-}" ] || content=(--content "$CONTENT")
rounds=${ROUNDS:-3}
cpus=${CPUS:-0,1}
out=${OUT:-$(mktemp -d)}
mkdir -p "$out"
threads=$(($(tr -cd ',' <<<"$cpus" | wc -c) + 1))

# One run: a fixed frame step, so both builds draw the same views.
run() {
    local exe=$1 track=$2 extra=("${@:3}")
    taskset -c "$cpus" env LP_NUM_THREADS="$threads" "$exe" /s --headless --no-music --size "$size" \
        --camera "$track" --frames "$frames" --warmup "$warmup" --step 1 --seed 1 --clock 12:00:00 --benchmark \
        "${content[@]}" "${extra[@]}"
}

field() {
    sed -n "s/.*\"$1\": \([0-9.]*\).*/\1/p" | head -1
}

median() {
    sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

printf '%-5s %9s %9s %9s %9s %9s %9s %7s %7s\n' track shaded0 shaded1 passed0 passed1 ms0 ms1 ratio psnr
for track in "${tracks[@]}"; do
    # Counts and the last picture: one run of each, not timed.
    a=$(run "$reference" "$track" --counters --screenshot "$out/ref_$track.png")
    b=$(run "$candidate" "$track" --counters --screenshot "$out/new_$track.png")
    psnr=-
    if command -v compare >/dev/null; then
        psnr=$(compare -metric PSNR "$out/ref_$track.png" "$out/new_$track.png" null: 2>&1 || true)
    fi
    ratios=() ms0=() ms1=()
    for ((r = 0; r < rounds; ++r)); do
        # Alternate which build goes first.
        if ((r % 2)); then
            t1=$(run "$candidate" "$track" | field median_ms)
            t0=$(run "$reference" "$track" | field median_ms)
        else
            t0=$(run "$reference" "$track" | field median_ms)
            t1=$(run "$candidate" "$track" | field median_ms)
        fi
        ms0+=("$t0") ms1+=("$t1")
        ratios+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b / a }')")
    done
    printf '%-5s %9s %9s %9s %9s %9.2f %9.2f %7.3f %7s\n' "$track" \
        "$(field shaded_per_px <<<"$a")" "$(field shaded_per_px <<<"$b")" \
        "$(field passed_per_px <<<"$a")" "$(field passed_per_px <<<"$b")" \
        "$(printf '%s\n' "${ms0[@]}" | median)" "$(printf '%s\n' "${ms1[@]}" | median)" \
        "$(printf '%s\n' "${ratios[@]}" | median)" "${psnr%% *}"
done
echo "pictures in $out"
