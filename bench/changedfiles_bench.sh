#!/bin/bash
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
# The kinds flip and flipback run over other photos, with no limit: 8 copies of an 81 MB BMP
# (6000 x 4500, mapped) and 8 of a 9 MB one (2000 x 1500, read whole), made from the first real
# photo; while the run lasts a loop for each copy writes over it, in place, a band of 10 % of
# its rows inverted, waits 5 to 15 ms and writes back the band it held (flipback: its
# modification time put back after each write, as it was before it). Their rows also say how
# many outputs are neither the picture nor the one with the band inverted (each build's output
# of the two, made first), of the mapped copies and of those read whole.
# FUSE=1 serves the photos of every row through bindfs --ctime-from-mtime (a FUSE folder whose
# change time follows the modification time, as network and FUSE file systems may keep them),
# where the writers write them too. BUSY=N runs N busy loops a core beside every row.
# Run as root (it makes memory groups /sys/fs/cgroup/memory/gbbench-changed-*).
#   bash bench/changedfiles_bench.sh [BUILD_DIR] [PHOTO_ROOT] [ROUNDS] [DELAY_MS] [LIMIT_MB]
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
mkdir -p "$WORK/in"
busy=""
cleanup() {
  [ -z "$busy" ] || kill $busy 2>/dev/null || true
  [ "${FUSE:-0}" != 1 ] || fusermount3 -u "$WORK/in" 2>/dev/null || fusermount -u "$WORK/in" 2>/dev/null ||
    umount -l "$WORK/in" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
if [ "${FUSE:-0}" = 1 ]; then
  mkdir -p "$WORK/served"
  bindfs --ctime-from-mtime "$WORK/served" "$WORK/in"
fi
if [ "${BUSY:-0}" -gt 0 ]; then
  for i in $(seq $(( BUSY * $(nproc) ))); do
    (while :; do :; done) &
    busy="$busy $!"
  done
fi
export QT_QPA_PLATFORM=offscreen
[ -s "$PHOTOS/giant.jpg" ] || "$AFTER" giant "$PHOTOS/giant.jpg"
ls "$PHOTOS"/real/*.jpg | head -n "$COUNT" >"$WORK/list"
if [ "${GIANTS:-0}" = 1 ]; then
  # Another name than the JPEG's: the two would be written to one file.
  [ -s "$PHOTOS/giant-stored.png" ] || convert -limit memory 2GiB "$PHOTOS/giant.jpg" \
    -define png:compression-level=0 -define png:compression-filter=0 "$PHOTOS/giant-stored.png"
  printf '%s\n' "$PHOTOS/giant.jpg" "$PHOTOS/giant-stored.png" >>"$WORK/list"
fi

# The flip pictures in $PHOTOS/flip: NAME.bmp and NAME-band.bmp, the same but for the band
# inverted, and where the band's bytes lie (NAME.at: offset and length); each build's batch
# output of the two in $WORK (NAME.out.BUILD and NAME-band.out.BUILD).
FLIP="$PHOTOS/flip"
flip_picture() { # NAME WIDTH HEIGHT
  [ -s "$FLIP/$1-band.bmp" ] || {
    mkdir -p "$FLIP"
    convert "$(head -n 1 "$WORK/list")" -resize "$2x$3!" -type TrueColor "BMP3:$FLIP/$1.bmp"
    convert "$FLIP/$1.bmp" -region "$2x$(( $3 / 10 ))+0+$(( $3 * 4 / 10 ))" -negate -type TrueColor \
      "BMP3:$FLIP/$1-band.bmp"
  }
  # An inverted byte is never the byte it was: the first that differs begins the band.
  first=$(cmp "$FLIP/$1.bmp" "$FLIP/$1-band.bmp" | sed 's/.* byte \([0-9]*\),.*/\1/')
  echo "$(( first - 1 )) $(( $2 * 3 * ($3 / 10) ))" >"$FLIP/$1.at"
}
# flip_outputs BIN BUILD: that build's outputs of the flip pictures.
flip_outputs() {
  for f in big big-band small small-band; do
    rm -rf "$WORK/ref"
    "$1" run full 8 "$WORK/ref" "$FLIP/$f.bmp" >/dev/null 2>&1
    cp "$WORK"/ref/* "$WORK/$f.out.$2"
  done
}
if [[ " $KINDS " == *" flip"* ]]; then
  flip_picture big 6000 4500
  flip_picture small 2000 1500
  flip_outputs "$AFTER" now
  [ -z "${BEFORE:-}" ] || flip_outputs "$BEFORE" before
fi

# flipper FILE ORIGINAL BAND PUTBACK: writes the band over FILE and back until $WORK/stop appears,
# ending with the original's band.
flipper() {
  read -r at length <"${2%.bmp}.at"
  while [ ! -e "$WORK/stop" ]; do
    for from in "$3" "$2"; do
      modified=$(stat -c %.9Y "$1")
      dd if="$from" of="$1" bs=1M iflag=skip_bytes,count_bytes oflag=seek_bytes skip="$at" seek="$at" \
        count="$length" conv=notrunc status=none
      # Both times: bindfs leaves the modification time alone where the access time is omitted.
      [ "$4" = 0 ] || touch -d "@$modified" "$1"
      [ "$from" = "$2" ] || sleep "$(printf '0.%03d' $(( 5 + RANDOM % 11 )))"
    done
  done
}

# neither BUILD PREFIX ORIGINAL: how many outputs of the inputs PREFIX* are neither that build's
# output of the original nor of it with the band inverted.
neither() {
  n=0
  for f in "$WORK"/out/"$2"*; do
    [ -e "$f" ] || continue
    cmp -s "$f" "$WORK/$3.out.$1" || cmp -s "$f" "$WORK/$3-band.out.$1" || n=$(( n + 1 ))
  done
  echo "$n"
}

# change KIND: what another program does to the copies in $WORK/in. The toucher and the
# flippers go on in the background until $WORK/stop appears.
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
    flip|flipback)
      for f in "$WORK"/in/*.bmp; do
        case $(basename "$f") in m*) picture=big ;; *) picture=small ;; esac
        flipper "$f" "$FLIP/$picture.bmp" "$FLIP/$picture-band.bmp" "$([ "$1" = flip ] && echo 0 || echo 1)" &
        toucher="$toucher $!"
      done ;;
  esac
}

# row BIN KIND LIMIT_MB (0: none): one run, one line.
row() {
  # The folder itself stays: it may be served (FUSE).
  rm -rf "$WORK/out" "$WORK"/in/*
  case $2 in
    flip|flipback) for k in 1 2 3 4 5 6 7 8; do
                     cp "$FLIP/big.bmp" "$WORK/in/m$k.bmp"
                     cp "$FLIP/small.bmp" "$WORK/in/w$k.bmp"
                   done ;;
    *) while read -r f; do cp "$f" "$WORK/in/"; done <"$WORK/list" ;;
  esac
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
  if [ "$2" = toucher ] || [ "$2" = flip ] || [ "$2" = flipback ]; then change "$2"; else
    sleep "$(echo "$DELAY" | awk '{ print $1 / 1000 }')"
    change "$2"
  fi
  status=0
  wait "$pid" || status=$?
  wall=$(echo "$start $(date +%s.%N)" | awk '{ printf "%.2f", $2 - $1 }')
  if [ -n "$toucher" ]; then touch "$WORK/stop"; wait $toucher || true; fi
  cpu=$(awk 'END { printf "%.2f", $1 + $2 }' "$WORK/time")
  rss=$(awk 'END { printf "%d", $3 / 1024 }' "$WORK/time")
  written=$(ls "$WORK/out" 2>/dev/null | grep -c . || true)
  memory=$(grep -c " - Out of memory" "$WORK/log" || true)
  read=$(grep -c " - Error on file read" "$WORK/log" || true)
  mixed="-"
  case $2 in flip|flipback) mixed="$(neither "$4" m big) / $(neither "$4" w small)" ;; esac
  peak="-"
  kills="-"
  if [ -n "$group" ]; then
    peak=$(( $(cat "$group/memory.max_usage_in_bytes") >> 20 ))
    kills=$(awk '$1 == "oom_kill" { print $2 }' "$group/memory.oom_control")
    rmdir "$group"
  fi
  printf '| %s | %s | %s | %s s | %s s | %s | %s | %s | %s | %s MB | %s MB | %s | %s |\n' "$4" "$2" "$3" "$wall" \
    "$cpu" "$written" "$memory" "$read" "$mixed" "$rss" "$peak" "${kills:-0}" "$status"
}

echo "| build | change | limit MB | wall | CPU | written | Out of memory | Error on file read | neither picture (mapped / read whole) | peak RSS | group peak | oom_kill | exit |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|"
for r in $(seq "$ROUNDS"); do
  for kind in $KINDS; do
    # 32 pictures of 12000 x 9000 at once would take gigabytes with no limit: in the group only.
    # The flips are of the reads, not of the memory limits: with none.
    limits="$([ "$kind" = giant ] || echo 0) $([ "$LIMIT" -eq 0 ] || echo "$LIMIT")"
    case $kind in flip|flipback) limits=0 ;; esac
    for limit in $limits; do
      [ -z "${BEFORE:-}" ] || row "$BEFORE" "$kind" "$limit" before
      row "$AFTER" "$kind" "$limit" now
    done
  done
done
