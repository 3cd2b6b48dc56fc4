#!/bin/sh
# The real photos with a 30-, a 48- and a 108-megapixel photo among them, converted at full size
# on 2 and 8 threads, against the least time the work allows (see mixedsizes_bench.cpp).
#   sh bench/mixedsizes_bench.sh [BUILD_DIR] [PHOTO_ROOT] [ROUNDS, 4 unless given]
# With BEFORE set to another build's cores_bench (the code before a change), its runs are rows
# of the table too.
set -eu
. "$(dirname "$0")/common.sh"
need_photos "${2:-/tmp/photos}" real
run_bench mixedsizes_bench "${2:-/tmp/photos}/real" "${3:-4}"
