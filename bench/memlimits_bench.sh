#!/bin/sh
# The explorer and the viewer under control-group memory limits of 512 to 1024 MB
# (bench/memlimits_bench): the explorer on a folder of 20 real photos and a 12000 x 9000 TIFF
# stored as one LERC strip, the viewer on a 12000 x 9000 PNG. Run as root (it makes cgroup v1
# memory groups).
#   sh bench/memlimits_bench.sh [BUILD_DIR] [PHOTO_ROOT] [LIMIT_MB...]
# The 12000 x 9000 picture is the largest of the real photos enlarged by ImageMagick; the TIFF
# is made from it by abortsteps_bench --tiffs (with its other TIFFs: a quarter of an hour, once), the
# PNG by ImageMagick.
set -eu
. "$(dirname "$0")/common.sh"
PHOTOS=${2:-/tmp/photos}
[ $# -gt 2 ] && shift 2 || set --
need_photos "$PHOTOS" real
need_packages imagemagick
cmake --build "$BUILD" --target memlimits_bench abortsteps_bench
export QT_QPA_PLATFORM=offscreen
OUT="$PHOTOS/memlimits"
mkdir -p "$OUT/browse" "$OUT/tiffs"
magick_room "$OUT"
if [ ! -s "$OUT/giant.jpg" ]; then
  convert "$(ls -S "$PHOTOS"/real/*.jpg | head -n 1)" -colorspace sRGB -resize "12000x9000^" -gravity center \
    -extent 12000x9000 -type TrueColor -strip -sampling-factor 2x2 -interlace none -quality 90 "$OUT/giant.jpg"
fi
[ -s "$OUT/giant.png" ] || convert "$OUT/giant.jpg" "$OUT/giant.png"
[ -s "$OUT/tiffs/giant_lerc.tif" ] || "$BUILD/bench/abortsteps_bench" --tiffs "$OUT/giant.jpg" "$OUT/tiffs"
# 20 of the photos, the LERC TIFF among them by name.
ls "$PHOTOS"/real/*.jpg | head -n 20 | while read -r f; do
  [ -e "$OUT/browse/$(basename "$f")" ] || ln "$f" "$OUT/browse/" 2>/dev/null || cp "$f" "$OUT/browse/"
done
[ -e "$OUT/browse/giant_lerc.tif" ] || ln "$OUT/tiffs/giant_lerc.tif" "$OUT/browse/" 2>/dev/null || cp "$OUT/tiffs/giant_lerc.tif" "$OUT/browse/"
"$BUILD/bench/memlimits_bench" "$OUT/browse" "$OUT/giant.png" "$@"
