#!/bin/bash
# The giants row in a small control group, run again and again: one batch in a cgroup v1 memory
# group of 512 MB (made below this shell's own; run as root) over 40 of the real photos and then a
# 12000 x 9000 JPEG and PNG (the largest real photo enlarged by ImageMagick, as memlimits_bench.sh
# makes them; the PNG, 110 MB, is mapped), full size, baseline JPEG output, 8 threads. Each giant
# fits the group alone, after the photos: every run should write all 42. Each run gives its wall,
# the process's CPU and resident peak, the group's peak, what it wrote and refused ("Out of
# memory") and the kernel's kills; then each build's totals and medians.
#   bench/giantsfit_bench.sh [BUILD_DIR] [PHOTO_ROOT] [RUNS] [LIMIT_MB]     (10 runs, 512 MB)
# BEFORE=OTHER_BUILD_DIR runs that build's cores_bench too, a run of each a round, the builds taken
# in the other order every other round. LOAD=N keeps N busy loops running beside (N=$(nproc): one a
# core).
set -eu
. "$(dirname "$0")/common.sh"
PHOTOS=${2:-/tmp/photos}
RUNS=${3:-10}
LIMIT=${4:-512}
need_photos "$PHOTOS" real
need_packages imagemagick time bc
cmake --build "$BUILD" --target cores_bench >/dev/null
OUT="$PHOTOS/giantsfit"
mkdir -p "$OUT/set"
magick_room "$OUT"
if [ ! -s "$OUT/giant.jpg" ]; then
  convert "$(ls -S "$PHOTOS"/real/*.jpg | head -n 1)" -colorspace sRGB -resize "12000x9000^" -gravity center \
    -extent 12000x9000 -type TrueColor -strip -sampling-factor 2x2 -interlace none -quality 90 "$OUT/giant.jpg"
fi
[ -s "$OUT/giant.png" ] || convert "$OUT/giant.jpg" "$OUT/giant.png"
# The photos first, the giants last in the list, as a folder lists them.
ls "$PHOTOS"/real/*.jpg | head -n 40 | while read -r f; do
  [ -e "$OUT/set/$(basename "$f")" ] || ln "$f" "$OUT/set/" 2>/dev/null || cp "$f" "$OUT/set/"
done
# Each its own name once written as a JPEG: two outputs of one name end a batch at its start.
for g in giant.jpg:zz_giant.jpg giant.png:zz_giant_png.png; do
  [ -e "$OUT/set/${g#*:}" ] || ln "$OUT/${g%%:*}" "$OUT/set/${g#*:}" 2>/dev/null || cp "$OUT/${g%%:*}" "$OUT/set/${g#*:}"
done
FILES=("$OUT"/set/*)
OWN=/sys/fs/cgroup/memory$(awk -F: '$2 == "memory" {print $3}' /proc/self/cgroup)
OWN=${OWN%/}
export QT_QPA_PLATFORM=offscreen

LOADERS=()
stop_load() {
  local p
  for p in "${LOADERS[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${LOADERS[@]}"; do wait "$p" 2>/dev/null || true; done
  LOADERS=()
}
trap stop_load EXIT
for _ in $(seq "${LOAD:-0}"); do
  sh -c 'while :; do :; done' &
  LOADERS+=("$!")
done

# run NAME BUILD_DIR ROUND: one run; prints its row and adds it to NAME's file of rows.
run() {
  local name=$1 build=$2 round=$3
  local group="$OWN/gbbench-giantsfit-$$" out="$OUT/out-$name"
  rmdir "$group" 2>/dev/null || true
  mkdir "$group"
  echo $((LIMIT << 20)) > "$group/memory.limit_in_bytes"
  rm -rf "$out" && mkdir -p "$out" "$OUT/home-$name"
  local start wall
  start=$(date +%s.%N)
  # Into the group before the program starts, so that every page it takes is charged there.
  sh -c 'echo 0 > "$1/cgroup.procs" && shift && exec "$@"' sh "$group" /usr/bin/time -f '%U %S %M' -o "$OUT/time-$name" \
    env GLIMMERBOX_HOME="$OUT/home-$name" "$build/bench/cores_bench" run full 8 "$out" "${FILES[@]}" \
    >"$OUT/log-$name" 2>&1 || true
  wall=$(echo "$(date +%s.%N) - $start" | bc)
  local peak kills written refused cpu rss
  peak=$(($(cat "$group/memory.max_usage_in_bytes") >> 20))
  kills=$(awk '$1 == "oom_kill" {print $2}' "$group/memory.oom_control")
  rmdir "$group"
  written=$(ls "$out" | wc -l)
  refused=$(grep -c ' - Out of memory' "$OUT/log-$name" || true)
  read -r user sys rss < <(tail -n 1 "$OUT/time-$name")
  cpu=$(echo "$user + $sys" | bc)
  rm -rf "$out"
  printf '| %s | %s | %.1f | %.1f | %d | %d | %d of %d | %s | %s |\n' "$name" "$round" "$wall" "$cpu" "$((rss >> 10))" \
    "$peak" "$written" "${#FILES[@]}" "$refused" "${kills:-?}" | tee -a "$OUT/rows-$name"
}

# Medians of a column of rows (awk's field number).
median() {
  awk -F'|' -v c="$2" '{print $c + 0}' "$1" | sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

NAMES=(now)
BUILDS=("$BUILD")
if [ -n "${BEFORE:-}" ]; then
  cmake --build "$BEFORE" --target cores_bench >/dev/null
  NAMES+=(before)
  BUILDS+=("$BEFORE")
fi
rm -f "$OUT"/rows-*
echo "${#FILES[@]} files in $LIMIT MB, 8 threads, $RUNS runs, ${LOAD:-0} busy loops beside"
echo "| build | round | wall s | CPU s | process peak MB | group peak MB | written | refused | oom_kill |"
echo "|---|---|---|---|---|---|---|---|---|"
for round in $(seq "$RUNS"); do
  if [ $((round % 2)) -eq 1 ]; then order=$(seq 0 $((${#NAMES[@]} - 1))); else order=$(seq $((${#NAMES[@]} - 1)) -1 0); fi
  for k in $order; do run "${NAMES[$k]}" "${BUILDS[$k]}" "$round"; done
done
echo
echo "| build | runs | runs that wrote all | refused in all | median wall s | median CPU s | largest process peak MB | largest group peak MB | oom_kill |"
echo "|---|---|---|---|---|---|---|---|---|"
for name in "${NAMES[@]}"; do
  rows="$OUT/rows-$name"
  printf '| %s | %d | %d | %d | %s | %s | %d | %d | %d |\n' "$name" "$(wc -l < "$rows")" \
    "$(awk -F'|' -v n="${#FILES[@]}" '$8 + 0 == n' "$rows" | wc -l)" "$(awk -F'|' '{s += $9} END {print s + 0}' "$rows")" \
    "$(median "$rows" 4)" "$(median "$rows" 5)" "$(awk -F'|' '$6 > m {m = $6} END {print m + 0}' "$rows")" \
    "$(awk -F'|' '$7 > m {m = $7} END {print m + 0}' "$rows")" "$(awk -F'|' '{s += $10} END {print s + 0}' "$rows")"
done
