#!/bin/sh
# Photos that another program changes while a batch runs over them (cores_bench run full 8: full
# size, JPEG quality 90, 8 threads): the first 40 real photos, every one touched, or written
# again with the same bytes, DELAY ms after the run starts, or items 8 to 39 renamed over by a
# 12000 x 9000 JPEG then; with no limit (but the last) and in a cgroup v1 memory group of LIMIT_MB. Each row
# says the wall time, the photos written and refused (for memory, as read errors), the group's peak
# (the page cache of what it read included) and its kills. With BEFORE
# set to another build's cores_bench (the code before a change), that one runs each row too.
# Run as root (it makes memory groups /sys/fs/cgroup/memory/gbbench-changed-*).
#   sh bench/changedfiles_bench.sh [BUILD_DIR] [PHOTO_ROOT] [ROUNDS] [DELAY_MS] [LIMIT_MB]
set -eu
. "$(dirname "$0")/common.sh"
PHOTOS=${2:-/tmp/photos}
ROUNDS=${3:-2}
DELAY=${4:-300}
LIMIT=${5:-512}
need_photos "$PHOTOS" real
cmake --build "$BUILD" --target cores_bench
AFTER="$BUILD/bench/cores_bench"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export QT_QPA_PLATFORM=offscreen
[ -s "$PHOTOS/giant.jpg" ] || "$AFTER" giant "$PHOTOS/giant.jpg"
ls "$PHOTOS"/real/*.jpg | head -n 40 >"$WORK/list"

# change KIND: what another program does to the copies in $WORK/in.
change() {
  case $1 in
    touch) for f in "$WORK"/in/*.jpg; do touch "$f"; done ;;
    same) for f in "$WORK"/in/*.jpg; do cp "$f" "$WORK/copy" && cat "$WORK/copy" >"$f"; done ;;
    giant) ls "$WORK"/in/*.jpg | sed -n '9,40p' | while read -r f; do
             cp "$PHOTOS/giant.jpg" "$f.new" && mv "$f.new" "$f"; done ;;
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
  start=$(date +%s.%N)
  sh -c '[ -z "$1" ] || echo $$ >"$1/cgroup.procs"; shift; exec "$@"' sh "$group" \
    "$1" run full 8 "$WORK/out" "$WORK"/in/*.jpg >/dev/null 2>"$WORK/log" &
  pid=$!
  sleep "$(echo "$DELAY" | awk '{ print $1 / 1000 }')"
  change "$2"
  status=0
  wait "$pid" || status=$?
  wall=$(echo "$start $(date +%s.%N)" | awk '{ printf "%.2f", $2 - $1 }')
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
  printf '| %s | %s | %s | %s s | %s | %s | %s | %s MB | %s | %s |\n' "$4" "$2" "$3" "$wall" "$written" \
    "$memory" "$read" "$peak" "${kills:-0}" "$status"
}

echo "| build | change | limit MB | wall | written | Out of memory | Error on file read | group peak | oom_kill | exit |"
echo "|---|---|---|---|---|---|---|---|---|---|"
for r in $(seq "$ROUNDS"); do
  for kind in none touch same giant; do
    # 32 pictures of 12000 x 9000 at once would take gigabytes with no limit: in the group only.
    for limit in $([ "$kind" = giant ] || echo 0) "$LIMIT"; do
      [ -z "${BEFORE:-}" ] || row "$BEFORE" "$kind" "$limit" before
      row "$AFTER" "$kind" "$limit" now
    done
  done
done
