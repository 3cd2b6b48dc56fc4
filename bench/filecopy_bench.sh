#!/bin/sh
# File -> Copy and Move in the explorer against cp(1) and mv(1), this build and the code before
# (BEFORE: that build's filecopy_bench, the same source built in a work tree of that code), each
# over the real photos, one after the other.
#   BEFORE=OLD/bench/filecopy_bench sh bench/filecopy_bench.sh [BUILD_DIR] [PHOTO_ROOT] [ROUNDS, 3 unless given]
set -eu
. "$(dirname "$0")/common.sh"
versus_before filecopy_bench "$@"
cmake --build "$BUILD" --target filecopy_bench
echo "before:"
"$BEFORE" "$PHOTOS/real" "$ROUNDS" 2>/dev/null || true
echo "now:"
"$BUILD/bench/filecopy_bench" "$PHOTOS/real" "$ROUNDS" 2>/dev/null
