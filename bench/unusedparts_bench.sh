#!/bin/sh
# What a batch pays for the parts of a file its readers do not use, against the code before it
# (BEFORE: that build's cores_bench, built with the same BUILD_TYPE as this one): a PNG whose
# 2000 private chunks of 8 MB are holes but their first 4 KB (16 GB) between two photos, and a
# JPEG with 4000 XMP segments of 64 KB, holes but their first 4 KB, likewise (goal: each batch
# goes on within 10 s, the pictures written as before); then the real photos with ten of them
# as PNG among them, and the real photos alone (goal: no slower). Written at full size on 4
# threads, whole processes, the builds taken in turn.
#   BEFORE=OLD/bench/cores_bench sh bench/unusedparts_bench.sh [BUILD_DIR] [PHOTO_ROOT] [ROUNDS, 3 unless given]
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
"$BUILD/bench/unusedparts_bench" "$(ls "$WORK"/png/*.png | head -n 1)" "$FIRST" "$WORK"
for odd in "$WORK/chunks.png" "$WORK/segments.jpg"; do
  "$BUILD/bench/filereads_bench" full 4 "$ROUNDS" before="$BEFORE" now="$NOW" -- "$FIRST" "$odd" "$SECOND"
done
"$BUILD/bench/filereads_bench" full 4 "$ROUNDS" before="$BEFORE" now="$NOW" -- "$PHOTOS"/real/*.jpg "$WORK"/png/*.png
"$BUILD/bench/filereads_bench" full 4 "$ROUNDS" before="$BEFORE" now="$NOW" -- "$PHOTOS"/real/*.jpg
