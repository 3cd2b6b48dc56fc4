#!/bin/sh
# Eight 48-megapixel photos converted at full size on every core and on one thread (see
# largephotos_bench.cpp), made from the grainy 24-megapixel set of ../shared/bench/photos.sh.
#   sh bench/largephotos_bench.sh [BUILD_DIR] [PHOTO_ROOT] [ROUNDS]
# With BEFORE set to another build's cores_bench (the code before a change), its run on every
# core is a row of the table too.
set -eu
. "$(dirname "$0")/common.sh"
PHOTOS=${2:-/tmp/photos}
ROUNDS=${3:-3}
need_photos "$PHOTOS" mp24g
cmake --build "$BUILD" --target largephotos_bench cores_bench
"$BUILD/bench/largephotos_bench" "$PHOTOS/mp24g" "$ROUNDS"
