#!/usr/bin/env bash
# Renders two pictures of every camera track of the tour at 1280 x 720 with the built program,
# headless: the middle of the track (key 150 of 300) as track_NN.jpg, and its last view before the
# cut (key 297) as track_NN_end.jpg.
# usage: docs/tour/make_screenshots.sh [BUILD_DIR]   (default: build)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build}"
tracks=$("$build/velmora-tool" scene info | python3 -c 'import json, sys; print(json.load(sys.stdin)["cameras"].__len__())')
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
shot() {  # track, key, file name
  # At a step of 10 the fraction of a key grows by 0.75 a frame; a key is entered when it passes
  # 1 and starts again from 0, so each key takes two frames: 2K frames reach key K.
  "$build/velmora" /s --headless --size 1280x720 --camera "$1" --frames $((2 * $2)) --step 10 --seed 1 \
    --clock 10:08:30 --no-music --screenshot "$tmp/track.png" > /dev/null 2>&1
  convert "$tmp/track.png" -quality 88 "$here/$3"
}
for ((n = 0; n < tracks; ++n)); do
  shot "$n" 150 "$(printf 'track_%02d.jpg' "$n")"
  shot "$n" 297 "$(printf 'track_%02d_end.jpg' "$n")"
done
echo "$((2 * tracks)) screenshots in $here"
