#!/usr/bin/env bash
# Start-up of the saver next to the platform's floor (platform/bench/startup_floor), runs
# alternated and pinned: for each program the median time from just before exec to each phase
# mark it prints (main, video, window, context, loaded, first_frame) and to its exit.
#
#   tools/bench/startup_ratios.sh FLOOR_EXE SAVER_EXE [SAVER_EXE...]
#   environment: SIZE (1280x720), ROUNDS (9), CPUS (0,1), SAVER_ARGS (extra saver arguments)
set -euo pipefail

floor=${1:?floor program}
shift
savers=("$@")
[ ${#savers[@]} -gt 0 ] || { echo "no saver program given" >&2; exit 2; }
size=${SIZE:-1280x720}
rounds=${ROUNDS:-9}
cpus=${CPUS:-0,1}
threads=$(($(tr -cd ',' <<<"$cpus" | wc -c) + 1))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
phases=(main video window context loaded first_frame exit)

# One run: the phases in ms after the exec, one "name ms" line each.
run() {
    local label=$1
    shift
    local start end out
    start=$(date +%s%N)
    out=$(taskset -c "$cpus" env LP_NUM_THREADS="$threads" "$@")
    end=$(date +%s%N)
    sed -n 's/.*"startup_unix_ms": {\(.*\)}}.*/\1/p' <<<"$out" | tr ',' '\n' |
        sed -n 's/ *"\([a-z_]*\)": \([0-9.]*\)/\1 \2/p' |
        awk -v s="$start" '{ printf "%s %.3f\n", $1, $2 - s / 1e6 }' >>"$work/$label"
    awk -v s="$start" -v e="$end" 'BEGIN { printf "exit %.3f\n", (e - s) / 1e6 }' >>"$work/$label"
}

# Program i of a round: the floor (0) or saver i - 1. Each round starts one program later, so
# that no program always runs right after the same one (the run after another one's exit starts
# measurably slower: its memory is still being given back).
programs=$((${#savers[@]} + 1))
for ((r = 0; r < rounds; ++r)); do
    for ((k = 0; k < programs; ++k)); do
        i=$(((r + k) % programs))
        if ((i == 0)); then
            run floor "$floor" --headless --size "$size"
        else
            # shellcheck disable=SC2086
            run "saver$((i - 1))" "${savers[i - 1]}" /s --headless --no-music --size "$size" --frames 1 --seed 1 \
                --benchmark ${SAVER_ARGS:-}
        fi
    done
done

median() {
    sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

printf '%-12s' phase
labels=(floor)
for ((i = 0; i < ${#savers[@]}; ++i)); do labels+=("saver$i"); done
for label in "${labels[@]}"; do printf '%12s' "$label"; done
printf '%12s\n' ratio
for phase in "${phases[@]}"; do
    printf '%-12s' "$phase"
    values=()
    for label in "${labels[@]}"; do
        value=$(awk -v p="$phase" '$1 == p { print $2 }' "$work/$label" | median)
        values+=("$value")
        printf '%12s' "$value"
    done
    # The last saver against the floor.
    awk -v a="${values[0]}" -v b="${values[${#values[@]} - 1]}" 'BEGIN { if (a + 0 > 0) printf "%12.2f\n", b / a; else print "" }'
done
for ((i = 0; i < ${#savers[@]}; ++i)); do echo "saver$i: ${savers[$i]}"; done
