#!/bin/sh
# Photos that another program changes while a batch runs over them (cores_bench run full 8: full
# size, JPEG quality 90, 8 threads): the first COUNT (40) real photos, every one touched, or
# written again with the same bytes, DELAY ms after the run starts, or items 8 to 39 renamed
# over by a 12000 x 9000 JPEG then; or every one touched again every 50 to 100 ms while the run
# lasts, as a sync or backup tool does (toucher). With no limit (but the giant's) and in a
# cgroup v1 memory group of LIMIT_MB (0: none). Each row says the wall time and the CPU time,
# the photos written and refused (for memory, as read errors), the process's peak resident
# memory, the group's peak (the page cache of what it read included) and its kills. With BEFORE
# set to another build's cores_bench (the code before a change), that one runs each row too,
# just before.
# Run as root (it makes memory groups /sys/fs/cgroup/memory/gbbench-changed-*).
#   sh bench/changedfiles_bench.sh [BUILD_DIR] [PHOTO_ROOT] [ROUNDS] [DELAY_MS] [LIMIT_MB]
# KINDS (none touch same giant) chooses the changes; none is the run left alone. GIANTS=1 adds
# the 12000 x 9000 JPEG and the same picture as a PNG stored without compression (324 MB, so
# that it is mapped) to the photos.
set -eu
. "$(dirname "$0")/common.sh"
PHOTOS=${2:-/tmp/photos}
ROUNDS=${3:-2}
DELAY=${4:-300}
LIMIT=${5:-512}
COUNT=${COUNT:-40}
KINDS=${KINDS:-none touch same giant}
need_photos "$PHOTOS" real
cmake --build "$BUILD" --target cores_bench
AFTER="$BUILD/bench/cores_bench"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export QT_QPA_PLATFORM=offscreen
[ -s "$PHOTOS/giant.jpg" ] || "$AFTER" giant "$PHOTOS/giant.jpg"
ls "$PHOTOS"/real/*.jpg | head -n "$COUNT" >"$WORK/list"
if [ "${GIANTS:-0}" = 1 ]; then
  # Another name than the JPEG's: the two would be written to one file.
  [ -s "$PHOTOS/giant-stored.png" ] || convert -limit memory 2GiB "$PHOTOS/giant.jpg" \
    -define png:compression-level=0 -define png:compression-filter=0 "$PHOTOS/giant-stored.png"
  printf '%s\n' "$PHOTOS/giant.jpg" "$PHOTOS/giant-stored.png" >>"$WORK/list"
fi

# change KIND: what another program does to the copies in $WORK/in. The toucher goes on in the
# background until $WORK/stop appears.
change() {
  case $1 in
    touch) for f in "$WORK"/in/*.jpg; do touch "$f"; done ;;
    same) for f in "$WORK"/in/*.jpg; do cp "$f" "$WORK/copy" && cat "$WORK/copy" >"$f"; done ;;
    giant) ls "$WORK"/in/*.jpg | sed -n '9,40p' | while read -r f; do
             cp "$PHOTOS/giant.jpg" "$f.new" && mv "$f.new" "$f"; done ;;
    toucher) while [ ! -e "$WORK/stop" ]; do
               touch "$WORK"/in/*
               sleep "$(awk 'BEGIN { srand(); printf "%.3f", 0.05 + rand() * 0.05 }')"
             done &
             toucher=$! ;;
  esac
}

# row BIN KIND LIMIT_MB (0: none): one run, one line.
row() {
  rm -rf "$WORK/in" "$WORK/out"
  mkdir -p "$WORK/in"
  while read -r f; do cp "$f" "$WORK/in/"; done <"$WORK/list"
  group=""
  if [ "$3" -gt 0 ]; then
    group=/sys/fs/cgroup/memory/gbbench-changed-$$
    mkdir -p "$group"
    echo $(( $3 << 20 )) >"$group/memory.limit_in_bytes"
  fi
  rm -f "$WORK/stop"
  toucher=""
  start=$(date +%s.%N)
  sh -c '[ -z "$1" ] || echo $$ >"$1/cgroup.procs"; shift; exec "$@"' sh "$group" \
    /usr/bin/time -o "$WORK/time" -f '%U %S %M' "$1" run full 8 "$WORK/out" "$WORK"/in/* >/dev/null 2>"$WORK/log" &
  pid=$!
  if [ "$2" = toucher ]; then change toucher; else
    sleep "$(echo "$DELAY" | awk '{ print $1 / 1000 }')"
    change "$2"
  fi
  status=0
  wait "$pid" || status=$?
  wall=$(echo "$start $(date +%s.%N)" | awk '{ printf "%.2f", $2 - $1 }')
  if [ -n "$toucher" ]; then touch "$WORK/stop"; wait "$toucher" || true; fi
  cpu=$(awk 'END { printf "%.2f", $1 + $2 }' "$WORK/time")
  rss=$(awk 'END { printf "%d", $3 / 1024 }' "$WORK/time")
  written=$(ls "$WORK/out" 2>/dev/null | grep -c . || true)
  memory=$(grep -c " - Out of memory" "$WORK/log" || true)
  read=$(grep -c " - Error on file read" "$WORK/log" || true)
  peak="-"
  kills="-"
  if [ -n "$group" ]; then
    peak=$(( $(cat "$group/memory.max_usage_in_bytes") >> 20 ))
    kills=$(awk '$1 == "oom_kill" { print $2 }' "$group/memory.oom_control")
    rmdir "$group"
  fi
  printf '| %s | %s | %s | %s s | %s s | %s | %s | %s | %s MB | %s MB | %s | %s |\n' "$4" "$2" "$3" "$wall" "$cpu" \
    "$written" "$memory" "$read" "$rss" "$peak" "${kills:-0}" "$status"
}

echo "| build | change | limit MB | wall | CPU | written | Out of memory | Error on file read | peak RSS | group peak | oom_kill | exit |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|"
for r in $(seq "$ROUNDS"); do
  for kind in $KINDS; do
    # 32 pictures of 12000 x 9000 at once would take gigabytes with no limit: in the group only.
    for limit in $([ "$kind" = giant ] || echo 0) $([ "$LIMIT" -eq 0 ] || echo "$LIMIT"); do
      [ -z "${BEFORE:-}" ] || row "$BEFORE" "$kind" "$limit" before
      row "$AFTER" "$kind" "$limit" now
    done
  done
done
