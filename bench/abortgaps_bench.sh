#!/bin/sh
# The window's longest event gap and the time from an Abort to the end of a batch run at full size
# (JPEG q90, 8 threads) over the real photos and two 12000 x 9000 photos (baseline and
# progressive) that the benchmark makes from one of them, aborted after the 2nd and the 5th file;
# then the same for a gallery aborted in its image phase.
#   sh bench/abortgaps_bench.sh [BUILD_DIR] [PHOTO_ROOT]
set -eu
. "$(dirname "$0")/common.sh"
PHOTOS=${2:-/tmp/photos}
need_photos "$PHOTOS" real
cmake --build "$BUILD" --target abortgaps_bench
export QT_QPA_PLATFORM=offscreen
if [ ! -s "$PHOTOS/giants/giant_progressive.jpg" ]; then
  "$BUILD/bench/abortgaps_bench" --giants "$(ls "$PHOTOS"/real/*.jpg | head -n 1)" "$PHOTOS/giants"
fi
"$BUILD/bench/abortgaps_bench" -t 8 -r 3 -a 2 -a 5 "$PHOTOS/real" "$PHOTOS/giants"
"$BUILD/bench/abortgaps_bench" -g -t 8 -r 3 -a 2 -a 5 "$PHOTOS/real" "$PHOTOS/giants"
