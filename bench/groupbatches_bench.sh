#!/bin/bash
# Two batches at once in one control group (cgroup v1 memory group, made below this shell's own;
# run as root): each a whole cores_bench process, full size, baseline JPEG output unless KIND says, 8 threads.
# Rows: the real photos with a 12000 x 9000 JPEG among them, and 8 copies of that JPEG; for
# each group limit, the wall time until both end, what each wrote and refused ("Out of
# memory"), how each ended, the group's peak (memory.max_usage_in_bytes) and the kernel's
# kills (memory.oom_control's oom_kill).
#   bench/groupbatches_bench.sh [BUILD_DIR] [PHOTO_ROOT] [LIMIT_MB...]   (default 768 1024)
# KIND=fullprog in the environment writes progressive JPEGs instead (the batch editor's default).
set -eu
. "$(dirname "$0")/common.sh"
PHOTOS=${2:-/tmp/photos}
[ $# -gt 2 ] && shift 2 || set --
LIMITS=${*:-768 1024}
need_photos "$PHOTOS" real
[ -x "$BUILD/bench/cores_bench" ] || cmake --build "$BUILD" --target cores_bench >/dev/null
OUT="$PHOTOS/groupbatches"
mkdir -p "$OUT/giants"
[ -s "$OUT/giant.jpg" ] || "$BUILD/bench/cores_bench" giant "$OUT/giant.jpg" >/dev/null
for n in 1 2 3 4 5 6 7 8; do
  [ -e "$OUT/giants/giant$n.jpg" ] || ln "$OUT/giant.jpg" "$OUT/giants/giant$n.jpg"
done
OWN=/sys/fs/cgroup/memory$(awk -F: '$2 == "memory" {print $3}' /proc/self/cgroup)
OWN=${OWN%/}
export QT_QPA_PLATFORM=offscreen
echo "| limit MB | row | wall s | written | refused | ended | group peak MB | oom_kill |"
echo "|---|---|---|---|---|---|---|---|"
for limit in $LIMITS; do
  for row in photos giants; do
    if [ $row = photos ]; then set -- "$PHOTOS"/real/*.jpg "$OUT/giant.jpg"; else set -- "$OUT"/giants/*.jpg; fi
    group="$OWN/gbbench-groupbatches-$$"
    rmdir "$group" 2>/dev/null || true
    mkdir "$group"
    echo $((limit << 20)) > "$group/memory.limit_in_bytes"
    start=$(date +%s.%N)
    pids=""
    for b in 1 2; do
      rm -rf "$OUT/out$b" && mkdir -p "$OUT/out$b" "$OUT/home$b"
      # Into the group before the program starts, so that every page it takes is charged there.
      sh -c 'echo 0 > "$1/cgroup.procs" && shift && exec "$@"' sh "$group" env GLIMMERBOX_HOME="$OUT/home$b" \
        "$BUILD/bench/cores_bench" run "${KIND:-full}" 8 "$OUT/out$b" "$@" >"$OUT/log$b" 2>&1 &
      pids="$pids $!"
    done
    ended=""
    for p in $pids; do
      if wait "$p"; then ended="$ended exit0"; else ended="$ended status$?"; fi
    done
    wall=$(echo "$(date +%s.%N) - $start" | bc)
    peak=$(($(cat "$group/memory.max_usage_in_bytes") >> 20))
    kills=$(awk '$1 == "oom_kill" {print $2}' "$group/memory.oom_control")
    rmdir "$group"
    written="$(ls "$OUT/out1" | wc -l)+$(ls "$OUT/out2" | wc -l) of $#+$#"
    refused="$(grep -c 'Out of memory' "$OUT/log1" || true)+$(grep -c 'Out of memory' "$OUT/log2" || true)"
    printf '| %s | %s | %.1f | %s | %s | %s | %s | %s |\n' "$limit" "$row" "$wall" "$written" "$refused" "${ended# }" \
      "$peak" "${kills:-?}"
  done
done
