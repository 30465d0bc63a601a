#!/usr/bin/env bash
# Renders the picture from the middle of every camera track of the tour (key 150 of 300) at
# 1280 x 720 with the built program, headless, and stores it here as track_NN.jpg.
# usage: docs/tour/make_screenshots.sh [BUILD_DIR]   (default: build)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build}"
tracks=$("$build/velmora-tool" scene info | python3 -c 'import json, sys; print(json.load(sys.stdin)["cameras"].__len__())')
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
for ((n = 0; n < tracks; ++n)); do
  # 200 frames of 10 steps: 2000 steps at 0.075 keys per step reach key 150.
  "$build/velmora" /s --headless --size 1280x720 --camera "$n" --frames 200 --step 10 --seed 1 \
    --clock 10:08:30 --screenshot "$tmp/track.png" > /dev/null 2>&1
  convert "$tmp/track.png" -quality 90 "$here/$(printf 'track_%02d.jpg' "$n")"
done
echo "$tracks screenshots in $here"
