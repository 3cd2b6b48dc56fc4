#!/bin/sh
# The longest time each reader, script step and encoder goes without asking whether its work
# was called off, on a 12000 x 9000 picture the benchmark makes, alone and with twice as many
# busy threads as cores. Goal: under 100 ms alone, under 500 ms loaded.
#   sh bench/askgaps_bench.sh [BUILD_DIR] [ROUNDS] [-o TEXT]... [--alone | --loaded]
# The options after ROUNDS go to the benchmark: -o keeps the rows whose name holds TEXT.
set -eu
. "$(dirname "$0")/common.sh"
cmake --build "$BUILD" --target askgaps_bench
export QT_QPA_PLATFORM=offscreen
ROUNDS=${2:-3}
[ $# -ge 2 ] && shift 2 || shift $#
"$BUILD/bench/askgaps_bench" -r "$ROUNDS" "$@"
