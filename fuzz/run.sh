#!/usr/bin/env bash
# Builds one libFuzzer target per image reader with clang (address and undefined-behaviour
# sanitizers) and runs them all side by side for the given number of seconds (default 60).
# Corpora grow in fuzz/build/corpus/<format>; findings land in fuzz/build/findings/<format>.
# Exits non-zero when a target does not build, or found a crash, a leak, a timeout or an
# out-of-memory input. JOBS caps the compilers and the targets run at once (default: every
# core, and every target). FUZZ_SEED fixes libFuzzer's random seed, so that a short run tries
# the inputs it tried before (a slower machine the first of them). ccache is used when installed.
#
#   fuzz/run.sh [seconds]
set -euo pipefail

SECONDS_EACH="${1:-60}"
HERE="$(cd "$(dirname "$0")" && pwd)"
BUILD="$HERE/build"

if ! command -v clang++ >/dev/null; then
  echo "Installing clang"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq clang
fi

launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # As scripts/build.sh: paths inside the tree count relative to it.
  export CCACHE_BASEDIR="$(dirname "$HERE")" CCACHE_NOHASHDIR=1
fi
cmake -S "$HERE" -B "$BUILD" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug "${launcher[@]}" >/dev/null
cmake --build "$BUILD" ${JOBS:+-j "$JOBS"}

"$BUILD/make_seeds" "$BUILD/seeds"

export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1"
targets=$(tr ';' ' ' < "$BUILD/targets.txt")
status=0
running=0
for t in $targets; do
  format="${t#fuzz_}"
  mkdir -p "$BUILD/corpus/$format" "$BUILD/findings/$format" "$BUILD/seeds/$format"
  # -rss_limit_mb also caps single allocations: a reader must refuse a lying header
  # well before it asks for that much.
  "$BUILD/$t" "$BUILD/corpus/$format" "$BUILD/seeds/$format" \
      -max_total_time="$SECONDS_EACH" ${FUZZ_SEED:+-seed="$FUZZ_SEED"} -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -artifact_prefix="$BUILD/findings/$format/" -print_final_stats=1 \
      >"$BUILD/$format.log" 2>&1 &
  running=$((running + 1))
  if [ -n "${JOBS:-}" ] && [ "$running" -ge "$JOBS" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done

for t in $targets; do
  format="${t#fuzz_}"
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$BUILD/$format.log" | grep -o '[0-9]*$' || echo "?")
  found=$(ls "$BUILD/findings/$format" | wc -l)
  echo "$format: $runs runs in ${SECONDS_EACH}s, $found findings"
  if [ "$found" -gt 0 ]; then
    tail -n 40 "$BUILD/$format.log"
  fi
done
exit $status
