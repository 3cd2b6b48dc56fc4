#!/bin/bash
# Batches at once in one control group (cgroup v1 memory group, made below this shell's own; run
# as root): each a whole cores_bench process with its own output folder, full size, baseline JPEG
# output unless KIND says, 8 threads.
# Rows, for each group limit and each count of batches at once (BATCHES, default 2 and 3): the
# real photos with four 12000 x 9000 pictures among them (baseline and progressive JPEG, one-strip
# LERC TIFF, PNG), and 8 copies of the progressive 12000 x 9000 JPEG; the photos again, every
# other batch started without XDG_RUNTIME_DIR and the rest with it set to a runtime folder of
# the script's own, as processes from a desktop session and from su, cron or a script meet in one
# group (mixed); then, for each limit, one batch of the photos beside another program that grew
# to 300 MB and holds it still; and (row viewer) the batches of the photos with a viewer opening
# the 12000 x 9000 JPEG three times in the same group, its decode on its window's thread. Two rows
# start each batch in a mount namespace of its own (unshare), /run/user an empty tmpfs there: login,
# the first batch with no runtime folder, as from cron, and 2 s later, as after a login, the others
# with the user's runtime folder made there and XDG_RUNTIME_DIR set to it; read-only home, every
# batch with the user's home (the password database's) bound read-only. Four rows start copies that
# find different tables, or are held: freed home, the first batch with its home read-only (its table
# in /tmp, as with a home full when it started) and the others with it writable again (theirs in the
# home); sandbox tmp, every home read-only and the first batch with a /tmp of its own; two users,
# every other batch run as nobody (its own table); stop, the first batch stopped (SIGSTOP) STOP
# seconds (120 by default) from STOP_AT seconds after the start (1 by default: while every batch
# still has photos left; by 5 s the first holds a giant and the whole group), and the files the
# others wrote during the stop counted (those written ahead of their turn among them), each batch's
# from and to. The sandbox tmp row hides /tmp from its first batch: no build it runs may be kept
# there. Each gives the wall time until all end, the CPU time of all the batches, what each wrote
# and refused ("Out of memory", and of it the giants), how each ended (not ended within TIMEOUT
# seconds, 600 by default: killed then; one the kernel killed ends with 137), how many the kernel
# killed and how many did not end, the group's peak (memory.max_usage_in_bytes), the kernel's kills
# (memory.oom_control's oom_kill), and the machine's load average as the row started.
#   bench/groupbatches_bench.sh [BUILD_DIR] [PHOTO_ROOT] [LIMIT_MB...]   (default 768 1024)
# In the environment:
#   KIND=fullprog     writes progressive JPEGs instead (the batch editor's default);
#   ROWS=...          the rows to run, of photos, giants, mixed, viewer, login, rohome (read-only
#                     home), freedhome, sandboxtmp, twousers, stop and beside (default photos,
#                     giants, mixed and beside);
#   PAIRS=...         LIMIT_MB:BATCHES pairs for the photos and giants rows in place of every
#                     limit with every count (PAIRS="768:2 1024:3 768:4": the rows where batches
#                     were killed on a loaded machine);
#   LOAD=...          quiet, loaded (beside two busy loops per core, started before the row and
#                     ended after it), or both (default quiet);
#   RUNS=N            runs each row N times, one after the other (kills are rare events);
#   BEFORE=BUILD_DIR  runs each row again right after with that build (another tree's, built
#                     already: nothing is built there), so that both meet the same load;
#   TIMEOUT=S         the seconds after which the batches of a row still running are killed and
#                     counted as not ended;
#   BUILT=1           builds nothing: BUILD_DIR is a build kept as it is (a baseline).
# GB_MEMORY_TRACE, when set, is handed to the batches: each process logs its memory at every grant
# and large block into that path with its process number appended (see docs/memory.md).
set -eu
. "$(dirname "$0")/common.sh"
PHOTOS=${2:-/tmp/photos}
[ $# -gt 2 ] && shift 2 || set --
LIMITS=${*:-768 1024}
BATCHES=${BATCHES:-2 3}
ROWS=${ROWS:-photos giants mixed beside}
case " $ROWS " in *" sandboxtmp "*)
  for b in "$BUILD" ${BEFORE:-}; do
    case $(realpath "$b") in /tmp/*) echo "the sandbox tmp row hides /tmp from a batch: keep $b elsewhere" >&2; exit 2 ;; esac
  done ;;
esac
RUNS=${RUNS:-1}
case ${LOAD:-quiet} in
  quiet) LOADS=quiet ;;
  loaded) LOADS=loaded ;;
  both) LOADS="quiet loaded" ;;
  *) echo "LOAD is quiet, loaded or both" >&2; exit 2 ;;
esac
if [ -z "${PAIRS:-}" ]; then
  PAIRS=""
  for limit in $LIMITS; do
    for batches in $BATCHES; do PAIRS="$PAIRS $limit:$batches"; done
  done
fi
need_photos "$PHOTOS" real
need_packages imagemagick bc
[ -n "${BUILT:-}" ] || cmake --build "$BUILD" --target cores_bench abortsteps_bench vieweropen_bench >/dev/null
OUT="$PHOTOS/groupbatches"
mkdir -p "$OUT/giants" "$OUT/four" "$OUT/runtime"
chmod 700 "$OUT/runtime"
magick_room "$OUT"
[ -s "$OUT/four/giant.jpg" ] || "$BUILD/bench/cores_bench" giant "$OUT/four/giant.jpg" >/dev/null
[ -s "$OUT/four/giant_progressive.jpg" ] || "$BUILD/bench/cores_bench" giant "$OUT/four/giant_progressive.jpg" progressive >/dev/null
# Each its own name once written as a JPEG: two outputs of one name end a batch at its start.
[ -s "$OUT/four/giant_png.png" ] || convert "$OUT/four/giant.jpg" "$OUT/four/giant_png.png"
[ -s "$OUT/four/giant_lerc.tif" ] || QT_QPA_PLATFORM=offscreen "$BUILD/bench/abortsteps_bench" --lerc "$OUT/four/giant.jpg" "$OUT/four"
for n in 1 2 3 4 5 6 7 8; do
  [ -e "$OUT/giants/giant$n.jpg" ] || ln "$OUT/four/giant_progressive.jpg" "$OUT/giants/giant$n.jpg"
done
OWN=/sys/fs/cgroup/memory$(awk -F: '$2 == "memory" {print $3}' /proc/self/cgroup)
OWN=${OWN%/}
export QT_QPA_PLATFORM=offscreen

# The busy loops of a loaded row, two per core, in this shell's own group; ended with the row, or
# when the script ends however it ends.
LOOPS=""
start_load() {
  local i
  for i in $(seq $((2 * $(nproc)))); do
    sh -c 'while :; do :; done' &
    LOOPS="$LOOPS $!"
  done
}
stop_load() {
  [ -n "$LOOPS" ] || return 0
  kill $LOOPS 2>/dev/null || true
  wait $LOOPS 2>/dev/null || true
  LOOPS=""
}
trap stop_load EXIT

# The outputs a batch has written into a folder: those with their names, and those written ahead
# of their turn that wait under a hidden temporary name (docs/files.md) to be moved to it.
written() {
  find "$1" -maxdepth 1 -type f \( -name '[!.]*' -o -name '.*.gbtmp-*' \) | wc -l
}

# What a batch of the login and read-only home rows sees apart from the others: a mount namespace
# of its own, set up by the shell command mounts_of ROW BATCH prints (none for the other rows).
HOME_DIR=$(getent passwd "$(id -u)" | cut -d: -f6)
mounts_of() {
  case $1 in
    login)
      printf 'mount -t tmpfs -o mode=0755 tmpfs /run/user'
      if [ "$2" -gt 1 ]; then printf ' && mkdir -m 0700 /run/user/%s' "$(id -u)"; fi
      ;;
    "read-only home")
      printf 'mount -t tmpfs -o mode=0755 tmpfs /run/user && mount --bind %s %s && mount -o remount,bind,ro %s' \
        "$HOME_DIR" "$HOME_DIR" "$HOME_DIR"
      ;;
    "freed home")
      if [ "$2" -eq 1 ]; then mounts_of "read-only home" "$2"; else printf 'mount -t tmpfs -o mode=0755 tmpfs /run/user'; fi
      ;;
    "sandbox tmp")
      mounts_of "read-only home" "$2"
      # Its own /tmp, the photos and the outputs still where they were.
      if [ "$2" -eq 1 ]; then
        printf ' && mount -t tmpfs tmpfs /mnt && mkdir /mnt/p && mount --bind %s /mnt/p && mount -t tmpfs -o mode=1777 tmpfs /tmp && mkdir -p %s && mount --move /mnt/p %s' \
          "$PHOTOS" "$PHOTOS" "$PHOTOS"
      fi
      ;;
  esac
}

# run BUILD LOAD LIMIT_MB BATCHES ROW BESIDE_MB FILE...: one row of that build; BESIDE_MB > 0 starts first, in the
# group, a program that grows to that much and holds it until the batches end. With VIEWER set
# (a picture), a viewer opens it three times in the group as the batches start; how it ended
# comes last among the ends.
run() {
  local build=$1 load=$2 limit=$3 batches=$4 row=$5 beside=$6
  shift 6
  local group="$OWN/gbbench-groupbatches-$$" holder="" pids="" ended="" written="" refused="" giants="" viewer="" b p
  local average killed=0 unended=0
  average=$(cut -d' ' -f1 /proc/loadavg)
  rmdir "$group" 2>/dev/null || true
  mkdir "$group"
  echo $((limit << 20)) > "$group/memory.limit_in_bytes"
  [ "$load" = loaded ] && start_load
  if [ "$beside" -gt 0 ]; then
    sh -c 'echo 0 > "$1/cgroup.procs" && exec python3 -c "import sys, time
held = bytes([1]) * ($2 << 20)
print(1, flush=True)
time.sleep(3600)"' sh "$group" "$beside" >"$OUT/holder" &
    holder=$!
    until [ -s "$OUT/holder" ]; do sleep 0.1; done
  fi
  local start
  start=$(date +%s.%N)
  for b in $(seq "$batches"); do
    rm -rf "$OUT/out$b" && mkdir -p "$OUT/out$b" "$OUT/home$b"
    # The mixed row: every other batch without a runtime folder, the rest with one.
    local runtime=""
    if [ "$row" = mixed ]; then
      runtime="-u XDG_RUNTIME_DIR"
      [ $((b % 2)) -eq 0 ] && runtime="XDG_RUNTIME_DIR=$OUT/runtime"
    fi
    if [ "$row" = login ]; then
      runtime="-u XDG_RUNTIME_DIR"
      [ "$b" -eq 2 ] && sleep 2
      [ "$b" -gt 1 ] && runtime="XDG_RUNTIME_DIR=/run/user/$(id -u)"
    fi
    local mounts apart=() user=()
    mounts=$(mounts_of "$row" "$b")
    [ -n "$mounts" ] && apart=(unshare -m --propagation private sh -c "$mounts && exec \"\$@\"" sh)
    # The two users row: every other batch nobody's, in folders it may write in.
    if [ "$row" = "two users" ] && [ $((b % 2)) -eq 0 ]; then
      chown 65534:65534 "$OUT/out$b" "$OUT/home$b"
      : >"$OUT/cpu$b" && chown 65534:65534 "$OUT/cpu$b"
      user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    fi
    # Into the group before the program starts, so that every page it takes is charged there.
    "${apart[@]}" sh -c 'echo 0 > "$1/cgroup.procs" && shift && exec "$@"' sh "$group" "${user[@]}" env $runtime GLIMMERBOX_HOME="$OUT/home$b" \
      /usr/bin/time -o "$OUT/cpu$b" -f "%U %S" "$build/bench/cores_bench" run "${KIND:-full}" 8 "$OUT/out$b" "$@" \
      >"$OUT/log$b" 2>&1 &
    pids="$pids $!"
  done
  if [ -n "${VIEWER:-}" ]; then
    sh -c 'echo 0 > "$1/cgroup.procs" && shift && exec "$@"' sh "$group" "$build/bench/vieweropen_bench" "$VIEWER" 3 \
      >"$OUT/viewerlog" 2>&1 &
    viewer=$!
  fi
  # The stop row: the first batch stopped a while; what the others write meanwhile is counted.
  local during=""
  if [ "$row" = stop ]; then
    local first before=0 after=0 q
    first=$(echo $pids | cut -d' ' -f1)
    sleep "${STOP_AT:-1}"
    for q in $(pgrep -P "$first" -f cores_bench) $first; do kill -STOP "$q" 2>/dev/null || true; done
    local counts=() each=""
    for b in $(seq 2 "$batches"); do counts[b]=$(written "$OUT/out$b"); before=$((before + counts[b])); done
    sleep "${STOP:-120}"
    for b in $(seq 2 "$batches"); do
      local now
      now=$(written "$OUT/out$b")
      after=$((after + now))
      each="$each ${counts[b]}-$now"
    done
    for q in $(pgrep -P "$first" -f cores_bench) $first; do kill -CONT "$q" 2>/dev/null || true; done
    during=" written during the stop: $((after - before)) (the others' from-to:$each)"
  fi
  # Batches that wait on each other for ever would hold the row: past TIMEOUT they are killed.
  local deadline=$(( $(date +%s) + ${TIMEOUT:-600} )) alive
  while :; do
    alive=0
    for p in $pids; do kill -0 "$p" 2>/dev/null && alive=1; done
    [ "$alive" -eq 0 ] || [ "$(date +%s)" -ge "$deadline" ] && break
    sleep 1
  done
  for p in $pids; do
    if kill -0 "$p" 2>/dev/null; then
      # The batch under its timer.
      pkill -9 -P "$p" || true
      kill -9 "$p"
      wait "$p" 2>/dev/null || true
      ended="$ended not-ended"
      unended=$((unended + 1))
    elif wait "$p"; then ended="$ended exit0"; else
      local status=$?
      ended="$ended status$status"
      [ "$status" -eq 137 ] && killed=$((killed + 1))
    fi
  done
  if [ -n "$viewer" ]; then
    if wait "$viewer"; then ended="$ended viewer:opened"; else ended="$ended viewer:status$?"; fi
  fi
  local cpu=0
  for b in $(seq "$batches"); do
    [ -s "$OUT/cpu$b" ] && cpu=$(echo "$cpu + $(tail -n 1 "$OUT/cpu$b" | awk '{print $1 + $2}')" | bc)
  done
  local wall
  wall=$(echo "$(date +%s.%N) - $start" | bc)
  if [ -n "$holder" ]; then kill "$holder"; wait "$holder" 2>/dev/null || true; rm -f "$OUT/holder"; fi
  stop_load
  local peak kills
  peak=$(($(cat "$group/memory.max_usage_in_bytes") >> 20))
  kills=$(awk '$1 == "oom_kill" {print $2}' "$group/memory.oom_control")
  rmdir "$group"
  for b in $(seq "$batches"); do
    written="$written+$(ls "$OUT/out$b" | wc -l)"
    refused="$refused+$(grep -c 'Out of memory' "$OUT/log$b" || true)"
    giants="$giants+$(grep 'Out of memory' "$OUT/log$b" | grep -c giant || true)"
  done
  printf '| %s | %s | %s | %s | %s | %s | %.1f | %.1f | %s of %s each | %s | %s | %s | %s | %s | %s | %s |\n' "$build" \
    "$load" "$average" "$limit" "$batches" "$row" "$wall" "$cpu" "${written#+}" "$#" "${refused#+}" "${giants#+}" \
    "${ended# }$during" "$killed" "$unended" "$peak" "${kills:-?}"
}

# both LOAD LIMIT_MB BATCHES ROW BESIDE_MB FILE...: the row with this build, then with BEFORE's.
both() {
  run "$BUILD" "$@"
  [ -z "${BEFORE:-}" ] || run "$BEFORE" "$@"
}

has_row() {
  case " $ROWS " in *" $1 "*) return 0 ;; esac
  return 1
}

echo "| build | load | load average | limit MB | batches | row | wall s | CPU s | written | refused | giants refused | ended | killed | not ended | group peak MB | oom_kill |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
for round in $(seq "$RUNS"); do
  for load in $LOADS; do
    for pair in $PAIRS; do
      has_row photos && both "$load" "${pair%:*}" "${pair#*:}" photos 0 "$PHOTOS"/real/*.jpg "$OUT"/four/giant*
      has_row giants && both "$load" "${pair%:*}" "${pair#*:}" giants 0 "$OUT"/giants/*.jpg
      has_row mixed && both "$load" "${pair%:*}" "${pair#*:}" mixed 0 "$PHOTOS"/real/*.jpg "$OUT"/four/giant*
      has_row login && both "$load" "${pair%:*}" "${pair#*:}" login 0 "$PHOTOS"/real/*.jpg "$OUT"/four/giant*
      has_row rohome && both "$load" "${pair%:*}" "${pair#*:}" "read-only home" 0 "$PHOTOS"/real/*.jpg "$OUT"/four/giant*
      has_row freedhome && both "$load" "${pair%:*}" "${pair#*:}" "freed home" 0 "$PHOTOS"/real/*.jpg "$OUT"/four/giant*
      has_row sandboxtmp && both "$load" "${pair%:*}" "${pair#*:}" "sandbox tmp" 0 "$PHOTOS"/real/*.jpg "$OUT"/four/giant*
      has_row twousers && both "$load" "${pair%:*}" "${pair#*:}" "two users" 0 "$PHOTOS"/real/*.jpg "$OUT"/four/giant*
      has_row stop && both "$load" "${pair%:*}" "${pair#*:}" stop 0 "$PHOTOS"/real/*.jpg "$OUT"/four/giant*
      has_row viewer && VIEWER="$OUT/four/giant.jpg" both "$load" "${pair%:*}" "${pair#*:}" "photos beside a viewer" 0 \
        "$PHOTOS"/real/*.jpg "$OUT"/four/giant*
    done
    if has_row beside; then
      for limit in $LIMITS; do
        both "$load" "$limit" 1 "photos beside 300 MB" 300 "$PHOTOS"/real/*.jpg "$OUT"/four/giant*
      done
    fi
  done
done
