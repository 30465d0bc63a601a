#!/bin/sh
# The saver's picture of a content folder at tour time SECONDS (camera 0), W x H, headless.
#   saver_shot.sh VELMORA CONTENT_DIR SECONDS W H OUT.png
# At step 2 one camera key lasts 7 frames (4.125 keys per second); the start-up cover is gone by frame 54.
set -e
key=$(python3 -c "print(round($3 * 4.125))")
frames=$((1 + 7 * key))
exec "$1" /s --headless --size "$4x$5" --frames "$frames" --step 2 --camera 0 --no-music --no-time --no-fps \
    --screenshot "$6" --content "$2"
