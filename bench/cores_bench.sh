#!/bin/sh
# The table of runs over many files on every core: ours (all cores and one thread) against
# the bare pipeline, vipsthumbnail and gm run a file a process on every core, then the older
# goals (Find over 100,000 files, the slide show's next picture). Unattended; about ten
# minutes on an idle 8-core machine.
#   sh bench/cores_bench.sh [BUILD_DIR] [PHOTO_ROOT] [ROUNDS]
# With BEFORE set to another build's cores_bench (the code before a change, built with
# BUILD_TYPE=Release as this one should be), it first compares the two over 600 names, the
# real photos in turn: wall and CPU seconds, peak resident size, and the time this build's
# decoders waited for the memory budget. A folder of the large progressive photos alone
# (hard links will do) gives the heavy set the same way, with its count of names:
#   cores_bench versus HEAVY_FOLDER 200 3 before=OLD/cores_bench after=NEW/cores_bench
# The peers (vipsthumbnail, gm) are installed here only, never by scripts/deps.sh.
set -eu
. "$(dirname "$0")/common.sh"
PHOTOS=${2:-/tmp/photos}
ROUNDS=${3:-5}
need_packages libvips-tools graphicsmagick
need_photos "$PHOTOS" real
cmake --build "$BUILD" --target cores_bench find_bench slideshow_bench
if [ -n "${BEFORE:-}" ]; then
  "$BUILD/bench/cores_bench" versus "$PHOTOS/real" 600 "$ROUNDS" before="$BEFORE" after="$BUILD/bench/cores_bench"
fi
"$BUILD/bench/cores_bench" table "$PHOTOS/real" "$ROUNDS"
"$BUILD/bench/cores_bench" timeline batch "$PHOTOS/real" | tail -n 3
QT_QPA_PLATFORM=offscreen "$BUILD/bench/find_bench" "$PHOTOS/real" 3
QT_QPA_PLATFORM=offscreen "$BUILD/bench/slideshow_bench" "$PHOTOS/real" 3
