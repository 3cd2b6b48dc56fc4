#!/bin/bash
# What a batch asks of the server of a folder of photos (a NAS through NFS or SMB, a phone
# through FUSE): the first COUNT (60) real photos, copied into a folder served through bindfs,
# run as a batch (cores_bench run full 8: full size, JPEG quality 90, 8 threads). Each row says
# the bytes the server read from the folder beneath (its /proc/PID/io rchar, the few bytes of
# the requests it was sent among them) over the photos' bytes, the wall and CPU times, the peak
# resident memory and the photos written. Before each run the system's cache of the served
# files is let go (dd iflag=nocache), so that every run asks the server for what it reads.
# MBPS=N serves them instead through fetchserver.c (built here against libfuse3), which sends
# what it reads through one link of N MB/s, as a network of that speed would: there a photo
# read twice costs twice its fetch in the wall, where bindfs reads it again from the cache of
# the disk beneath.
# OTHERS names other builds' cores_bench as NAME=PATH (the code before a change, several
# separated by blanks); each round runs every build in turn, and the medians of the rounds end
# the table.
#   bash bench/fetchonce_bench.sh [BUILD_DIR] [PHOTO_ROOT] [ROUNDS]
set -eu
. "$(dirname "$0")/common.sh"
PHOTOS=${2:-/tmp/photos}
ROUNDS=${3:-3}
COUNT=${COUNT:-60}
need_packages bindfs
need_photos "$PHOTOS" real
cmake --build "$BUILD" --target cores_bench
WORK=$(mktemp -d)
mkdir -p "$WORK/beneath" "$WORK/served"
cleanup() {
  [ -z "${server:-}" ] || fusermount3 -u "$WORK/served" 2>/dev/null || fusermount -u "$WORK/served" 2>/dev/null ||
    umount -l "$WORK/served" 2>/dev/null || true
  [ -z "${server:-}" ] || wait "$server" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
ls "$PHOTOS"/real/*.jpg | head -n "$COUNT" | while read -r f; do cp "$f" "$WORK/beneath/"; done
# The server stays in the foreground, as this script's child, until the folder is let go.
if [ "${MBPS:-0}" != 0 ]; then
  need_packages libfuse3-dev
  cc -O2 -o "$WORK/fetchserver" "$HERE/bench/fetchserver.c" $(pkg-config --cflags --libs fuse3)
  "$WORK/fetchserver" "$WORK/beneath" "$WORK/served" "$MBPS" -f &
else
  bindfs -f "$WORK/beneath" "$WORK/served" &
fi
server=$!
for i in $(seq 100); do
  [ "$(stat -f -c %t "$WORK/served")" != 65735546 ] || break
  sleep 0.1
done
[ "$(stat -f -c %t "$WORK/served")" = 65735546 ] || { echo "$WORK/served was not served" >&2; exit 1; }
bytes=$(cat "$WORK"/beneath/* | wc -c)
rchar() { awk '$1 == "rchar:" { print $2 }' "/proc/$server/io"; }
export QT_QPA_PLATFORM=offscreen

# row NAME BIN: one run, one line, kept in $WORK/rows for the medians.
row() {
  rm -rf "$WORK/out"
  for f in "$WORK"/served/*; do dd if="$f" iflag=nocache count=0 status=none; done
  before=$(rchar)
  start=$(date +%s.%N)
  status=0
  /usr/bin/time -o "$WORK/time" -f '%U %S %M' "$2" run full 8 "$WORK/out" "$WORK"/served/* >/dev/null \
    2>"$WORK/log" || status=$?
  wall=$(echo "$start $(date +%s.%N)" | awk '{ printf "%.2f", $2 - $1 }')
  fetched=$(( $(rchar) - before ))
  cpu=$(awk 'END { printf "%.2f", $1 + $2 }' "$WORK/time")
  rss=$(awk 'END { printf "%d", $3 / 1024 }' "$WORK/time")
  written=$(ls "$WORK/out" 2>/dev/null | grep -c . || true)
  ratio=$(echo "$fetched $bytes" | awk '{ printf "%.3f", $1 / $2 }')
  echo "$1 $ratio $wall $cpu $rss $written" >>"$WORK/rows"
  printf '| %s | %s | %s | %s s | %s s | %s MB | %s | %s |\n' "$1" "$fetched" "$ratio" "$wall" "$cpu" "$rss" \
    "$written" "$status"
}

echo "$COUNT photos, $bytes bytes, served $([ "${MBPS:-0}" != 0 ] && echo "at $MBPS MB/s" || echo "through bindfs"); $ROUNDS interleaved rounds"
echo "| build | bytes fetched | over the photos' bytes | wall | CPU | peak RSS | written | exit |"
echo "|---|---|---|---|---|---|---|---|"
for r in $(seq "$ROUNDS"); do
  for other in ${OTHERS:-}; do
    row "${other%%=*}" "${other#*=}"
  done
  row now "$BUILD/bench/cores_bench"
done
echo
echo "Medians:"
echo "| build | fetched over the photos' bytes | wall | CPU | peak RSS |"
echo "|---|---|---|---|---|"
for name in $(for other in ${OTHERS:-}; do echo "${other%%=*}"; done) now; do
  median() { awk -v n="$name" -v k="$1" '$1 == n { print $k }' "$WORK/rows" | sort -g |
    awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
  printf '| %s | %s | %s s | %s s | %s MB |\n' "$name" "$(median 2)" "$(median 3)" "$(median 4)" "$(median 5)"
done
