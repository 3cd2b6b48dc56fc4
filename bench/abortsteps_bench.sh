#!/bin/sh
# The time from an Abort to the end of a batch run over one 12000 x 9000 photo (JPEG q90 at
# full size, 8 threads), aborted at eight moments spread over the run, one row for each kind
# of long step: a progressive encode, the read of a one-strip LZW TIFF, a script's Sharpen, a
# PNG read. The photo is one of the real photos enlarged with grain (abortgaps_bench --giants); ImageMagick
# stores it again as one LZW strip and as a PNG. Then the TIFFs whose one strip libtiff decodes only whole
# or would take whole (abortsteps_bench --tiffs), aborted 300, 1000 and 3000 ms into the run, alone and
# beside twice as many busy threads as cores. Goal: each row's longest within 500 ms.
#   sh bench/abortsteps_bench.sh [BUILD_DIR] [PHOTO_ROOT]
set -eu
. "$(dirname "$0")/common.sh"
PHOTOS=${2:-/tmp/photos}
need_photos "$PHOTOS" real
need_packages imagemagick
cmake --build "$BUILD" --target abortsteps_bench
export QT_QPA_PLATFORM=offscreen
need_giants "$PHOTOS"
STEPS="$PHOTOS/abortsteps"
mkdir -p "$STEPS"
[ -s "$STEPS/giant.jpg" ] || cp "$GIANTS/giant_baseline.jpg" "$STEPS/giant.jpg"
# One strip of 9000 rows, as ImageMagick and scanners write them; the PNG not interlaced.
[ -s "$STEPS/giant_lzw1.tif" ] || convert -limit memory 2GiB "$STEPS/giant.jpg" -compress LZW \
  -define tiff:rows-per-strip=9000 "$STEPS/giant_lzw1.tif"
[ -s "$STEPS/giant.png" ] || convert -limit memory 2GiB "$STEPS/giant.jpg" "$STEPS/giant.png"
"$BUILD/bench/abortsteps_bench" -t 8 "$STEPS"
TIFFS="$PHOTOS/abortsteps_tiffs"
mkdir -p "$TIFFS"
[ -s "$TIFFS/giant_ycbcr.tif" ] || "$BUILD/bench/abortsteps_bench" --tiffs "$STEPS/giant.jpg" "$TIFFS"
"$BUILD/bench/abortsteps_bench" -t 8 -m 300 -m 1000 -m 3000 "$TIFFS"
"$BUILD/bench/abortsteps_bench" -t 8 -m 300 -m 1000 -m 3000 -l "$TIFFS"
