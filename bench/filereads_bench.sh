#!/bin/sh
# What the one way of reading a user's files costs, against the code before it (BEFORE: that
# build's cores_bench, built with the same BUILD_TYPE as this one): the 12000 x 9000 photo
# stored as one LZW strip written at full size on 8 threads (goal: a peak no higher than
# before), the real photos with three large ones among them at 1, 2, 4 and 8 threads, and 600
# names over the real photos (goal: the same speed, under 400 MB).
#   BEFORE=OLD/bench/cores_bench sh bench/filereads_bench.sh [BUILD_DIR] [PHOTO_ROOT] [ROUNDS, 3 unless given]
set -eu
. "$(dirname "$0")/common.sh"
versus_before cores_bench "$@"
need_packages imagemagick
cmake --build "$BUILD" --target filereads_bench cores_bench abortgaps_bench
export QT_QPA_PLATFORM=offscreen
need_giants "$PHOTOS"
# One strip of 9000 rows, as ImageMagick and scanners write them.
[ -s "$GIANTS/giant_lzw1.tif" ] || convert -limit memory 2GiB "$GIANTS/giant_baseline.jpg" -compress LZW \
  -define tiff:rows-per-strip=9000 "$GIANTS/giant_lzw1.tif"
NOW="$BUILD/bench/cores_bench"
"$BUILD/bench/filereads_bench" full 8 "$ROUNDS" before="$BEFORE" now="$NOW" -- "$GIANTS/giant_lzw1.tif"
for threads in 1 2 4 8; do
  "$BUILD/bench/filereads_bench" full "$threads" "$ROUNDS" before="$BEFORE" now="$NOW" -- \
    "$GIANTS/giant_baseline.jpg" "$PHOTOS"/real/*.jpg
done
"$NOW" versus "$PHOTOS/real" 600 "$ROUNDS" before="$BEFORE" now="$NOW"
