#!/usr/bin/env bash
# Renders every camera track of the tour headless with the built program (clock fixed at
# 10:08:30). Without a folder: two pictures a track at 1280 x 720 for docs/tour, the middle of the
# track as track_NN.jpg and its last view before the cut (three keys before its end) as
# track_NN_end.jpg. With --review DIR: five keys of every track (a tenth, three tenths, half,
# three quarters and the end) at 1280 x 720 and 1920 x 1080, as PNG files in DIR, to look at.
# usage: docs/tour/make_screenshots.sh [--review DIR] [BUILD_DIR]   (default: build)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
review=""
if [ "${1:-}" = "--review" ]; then
  review="$2"
  shift 2
  mkdir -p "$review"
fi
build="${1:-$here/../../build}"
# The key count of every track, one a line.
keys=($("$build/velmora-tool" scene info | python3 -c 'import json, sys; [print(c["keyCount"]) for c in json.load(sys.stdin)["cameras"]]'))
tracks=${#keys[@]}
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
shot() {  # track, key, size, output file
  # At a step of 10 the camera moves 0.75 keys a frame, and frame F shows the view of 0.75 (F - 1)
  # keys: 1 + 4K/3 frames reach key K.
  "$build/velmora" /s --headless --size "$3" --camera "$1" --frames $((1 + (4 * $2 + 1) / 3)) --step 10 --seed 1 \
    --clock 10:08:30 --no-music --screenshot "$4" > /dev/null 2>&1
}
count=0
for ((n = 0; n < tracks; ++n)); do
  k=${keys[$n]}
  last=$((k - 3))
  if [ -n "$review" ]; then
    for key in $((k / 10)) $((3 * k / 10)) $((k / 2)) $((3 * k / 4)) $last; do
      for size in 1280x720 1920x1080; do
        shot "$n" "$key" "$size" "$(printf '%s/track_%02d_key%04d_%s.png' "$review" "$n" "$key" "$size")"
        count=$((count + 1))
      done
    done
    continue
  fi
  for pair in "$((k / 2)) " "$last _end"; do
    key="${pair%% *}"
    shot "$n" "$key" 1280x720 "$tmp/track.png"
    convert "$tmp/track.png" -quality 85 "$here/$(printf 'track_%02d%s.jpg' "$n" "${pair#* }")"
    count=$((count + 1))
  done
done
echo "$count screenshots in ${review:-$here}"
