#!/bin/sh
# What a batch pays for the parts of a file its readers do not use, against the code before it
# (BEFORE: that build's cores_bench, built with the same BUILD_TYPE as this one). The files,
# made by unusedparts_bench from the first real photo (a PNG of it, its JPEG, a TIFF of it),
# hold their unused parts as holes but their first 4 KB: PNGs with 2000 chunks of 8 MB (16 GB)
# of each kind its pixels do not depend on (private, tEXt, zTXt, iTXt, sPLT, an unknown public
# sTER) and one tEXt of 2 GB, a JPEG with 4000 XMP segments of 64 KB and one with 100,000
# segments of APP2 to APP15 and COM (6.5 GB), a TIFF with 200 private tags of 16 MB (3.2 GB)
# and one with six tags libtiff knows but the picture does not use of 256 MB (1.5 GB).
# Each is read between two photos, and beside it the same batch over its picture without them
# (goal: at most twice as long). Then how soon a batch over each alone ends after an Abort
# (goal: 500 ms), this build's and, with BEFORE_ABORT set to the code before's
# unusedparts_bench (this file's program built there), that one's. Then the real photos with
# ten of them as PNG among them, and the real photos alone (goal: within 1.03 of the code
# before). Written at full size on 4 threads, whole processes, the builds taken in turn.
#   BEFORE=OLD/bench/cores_bench [BEFORE_ABORT=OLD/bench/unusedparts_bench] \
#     sh bench/unusedparts_bench.sh [BUILD_DIR] [PHOTO_ROOT] [ROUNDS, 3 unless given]
set -eu
. "$(dirname "$0")/common.sh"
versus_before cores_bench "$@"
need_packages imagemagick
cmake --build "$BUILD" --target unusedparts_bench filereads_bench cores_bench
export QT_QPA_PLATFORM=offscreen
NOW="$BUILD/bench/cores_bench"
WORK="$PHOTOS/unusedparts"
mkdir -p "$WORK/png"
set -- "$PHOTOS"/real/*.jpg
FIRST=$1
SECOND=$2
for f in $(ls "$PHOTOS"/real/*.jpg | head -n 10); do
  p="$WORK/png/png_$(basename "$f" .jpg).png"
  [ -s "$p" ] || convert "$f" "$p"
done
PNG=$(ls "$WORK"/png/*.png | head -n 1)
"$BUILD/bench/unusedparts_bench" make "$PNG" "$FIRST" "$WORK"
between() {
  echo "== $1 between two photos"
  "$BUILD/bench/filereads_bench" full 4 "$ROUNDS" before="$BEFORE" now="$NOW" -- "$FIRST" "$2" "$SECOND"
}
between "the PNG without its chunks" "$PNG"
for odd in chunks text ztext itext splt public bigtext; do
  between "$odd.png" "$WORK/$odd.png"
done
# The photo under a name of its own: a batch refuses two outputs onto one name.
cp "$FIRST" "$WORK/photo.jpg"
between "the JPEG without its segments" "$WORK/photo.jpg"
for odd in segments manysegments; do
  between "$odd.jpg" "$WORK/$odd.jpg"
done
between "the TIFF without its tags" "$WORK/plain.tif"
between "tags.tif" "$WORK/tags.tif"
between "knowntags.tif" "$WORK/knowntags.tif"
ODD=""
for odd in chunks.png text.png ztext.png itext.png splt.png public.png bigtext.png segments.jpg manysegments.jpg \
  tags.tif knowntags.tif; do
  ODD="$ODD $WORK/$odd"
done
echo "== Abort, this build"
"$BUILD/bench/unusedparts_bench" abort $ODD
if [ -n "${BEFORE_ABORT:-}" ]; then
  echo "== Abort, the code before"
  "$BEFORE_ABORT" abort $ODD
fi
echo "== the real photos and ten PNGs"
"$BUILD/bench/filereads_bench" full 4 "$ROUNDS" before="$BEFORE" now="$NOW" -- "$PHOTOS"/real/*.jpg "$WORK"/png/*.png
echo "== the real photos"
"$BUILD/bench/filereads_bench" full 4 "$ROUNDS" before="$BEFORE" now="$NOW" -- "$PHOTOS"/real/*.jpg
