#!/bin/sh
# Copy Image to Clipboard of a 12000 x 9000 PNG and a paste of it, this build against the code
# before (BEFORE: that build's clipboard_bench, the same source built in a work tree of that
# code), the builds taking turns, one process a run; then the packing of the clipboard's PNG
# against libpng's own on that picture and the real photos (pngpacking_bench); then, under
# Xvfb with openbox, a real paste by xclip from this build's window.
#   BEFORE=OLD/bench/clipboard_bench sh bench/clipboard_bench.sh [BUILD_DIR] [PHOTO_ROOT] [ROUNDS, 3 unless given]
set -eu
. "$(dirname "$0")/common.sh"
versus_before clipboard_bench "$@"
need_packages imagemagick xvfb openbox xclip
cmake --build "$BUILD" --target clipboard_bench pngpacking_bench abortgaps_bench
need_giants "$PHOTOS"
# Alone in its folder: the explorer's page holds that one thumbnail.
mkdir -p "$PHOTOS/clipboard"
magick_room "$PHOTOS/clipboard"
[ -s "$PHOTOS/clipboard/giant.png" ] || convert -limit memory 2GiB "$GIANTS/giant_baseline.jpg" "$PHOTOS/clipboard/giant.png"
round=1
while [ "$round" -le "$ROUNDS" ]; do
  echo "round $round"
  printf 'before: '; "$BEFORE" "$PHOTOS/clipboard/giant.png" 2>/dev/null || true
  printf 'now:    '; "$BUILD/bench/clipboard_bench" "$PHOTOS/clipboard/giant.png" 2>/dev/null || true
  round=$((round + 1))
done
"$BUILD/bench/pngpacking_bench" -r 1 "$PHOTOS/clipboard/giant.png"
"$BUILD/bench/pngpacking_bench" -r 3 --total "$PHOTOS"/real/*.jpg
# A real paste: the window serves xclip's request through the X server.
Xvfb :57 -screen 0 1920x1080x24 >/dev/null 2>&1 &
XVFB=$!
sleep 1
DISPLAY=:57 openbox >/dev/null 2>&1 &
OPENBOX=$!
sleep 1
for build in "$BEFORE" "$BUILD/bench/clipboard_bench"; do
  printf '%s, xclip: ' "$build"
  DISPLAY=:57 QT_QPA_PLATFORM=xcb "$build" --xclip "$PHOTOS/clipboard/giant.png" 2>/dev/null || true
done
kill "$OPENBOX" "$XVFB"
