#!/bin/sh
# Makes the inputs of bench/itemcost_bench from real photos, then runs it.
#   sh bench/itemcost_bench.sh [BUILD_DIR] [PHOTO_ROOT] [THREADS] [FILTER]
# PHOTO_ROOT/real comes from ../shared/bench/photos.sh; the larger photos are made from its
# largest ones with ImageMagick (which photos.sh installs): 48 megapixels (8000 x 6000,
# quality 90, baseline, progressive and with sensor-like grain; PNG, GIF and BMP) and 12000 x
# 9000 (JPEG baseline and progressive, PNG, TIFF in strips and in tiles), as cameras and
# scanners give.
# The progressive ones are the baseline ones made progressive by jpegtran, losslessly.
set -eu
. "$(dirname "$0")/common.sh"
PHOTOS=${2:-/tmp/photos}
need_packages libjpeg-turbo-progs
need_photos "$PHOTOS" real
IN="$PHOTOS/itemcost"
magick_room "$IN"
# From the set: a baseline photo of 20 megapixels or so, a progressive one, and a small one as
# most wallpapers are; of each the file that takes the most bytes (the most detail).
pick() { # pick INTERLACE MIN_PIXELS MAX_PIXELS
  for f in "$PHOTOS"/real/*.jpg; do
    echo "$(identify -format '%w %h %[interlace]' "$f" 2>/dev/null) $(stat -c %s "$f") $f"
  done | awk -v kind="$1" -v lo="$2" -v hi="$3" '$3 == kind && $1 * $2 >= lo && $1 * $2 <= hi { print $4, $5 }' |
    sort -n | tail -1 | cut -d' ' -f2-
}
make_once() { # make_once OUT COMMAND...: runs the command unless OUT is there
  out=$1
  shift
  [ -s "$out" ] || "$@"
}
base=$(pick None 15000000 30000000)
prog=$(pick JPEG 15000000 30000000)
small=$(pick None 3000000 5000000)
make_once "$IN/a-real-4mp.jpg" cp "$small" "$IN/a-real-4mp.jpg"
make_once "$IN/b-real-20mp.jpg" cp "$base" "$IN/b-real-20mp.jpg"
make_once "$IN/c-real-18mp-prog.jpg" cp "$prog" "$IN/c-real-18mp-prog.jpg"
big() { # big SOURCE GEOMETRY OUT OPTIONS...: the source resized to fill GEOMETRY, cut to it
  src=$1 geometry=$2 out=$3
  shift 3
  make_once "$out" convert "$src" -colorspace sRGB -resize "${geometry}^" -gravity center -extent "$geometry" \
    -type TrueColor -strip "$@" "$out"
}
big "$base" 8000x6000 "$IN/d-48mp.jpg" -sampling-factor 2x2 -interlace none -quality 90
make_once "$IN/e-48mp-prog.jpg" sh -c "jpegtran -progressive '$IN/d-48mp.jpg' > '$IN/e-48mp-prog.jpg'"
make_once "$IN/f-48mp-grain.jpg" convert "$IN/d-48mp.jpg" -attenuate 0.5 +noise Gaussian -type TrueColor \
  -sampling-factor 2x2 -interlace none -quality 90 "$IN/f-48mp-grain.jpg"
big "$base" 12000x9000 "$IN/g-giant.jpg" -sampling-factor 2x2 -interlace none -quality 90
make_once "$IN/h-giant-prog.jpg" sh -c "jpegtran -progressive '$IN/g-giant.jpg' > '$IN/h-giant-prog.jpg'"
make_once "$IN/i-real-20mp.png" convert "$base" -strip "$IN/i-real-20mp.png"
make_once "$IN/j-real-20mp.tif" convert "$base" -strip -compress none "$IN/j-real-20mp.tif"
make_once "$IN/k-real-20mp-tiled.tif" convert "$base" -strip -compress lzw -define tiff:tile-geometry=256x256 \
  "$IN/k-real-20mp-tiled.tif"
make_once "$IN/l-giant.png" convert "$IN/g-giant.jpg" "$IN/l-giant.png"
make_once "$IN/m-giant.tif" convert "$IN/g-giant.jpg" -compress none "$IN/m-giant.tif"
make_once "$IN/n-giant-tiled.tif" convert "$IN/g-giant.jpg" -compress lzw -define tiff:tile-geometry=256x256 \
  "$IN/n-giant-tiled.tif"
make_once "$IN/o-48mp.png" convert "$IN/d-48mp.jpg" "$IN/o-48mp.png"
make_once "$IN/p-48mp.gif" convert "$IN/d-48mp.jpg" "$IN/p-48mp.gif"
make_once "$IN/q-48mp.bmp" convert "$IN/d-48mp.jpg" "BMP3:$IN/q-48mp.bmp"
run_bench itemcost_bench "$IN" ${3:-2} ${4:-}
