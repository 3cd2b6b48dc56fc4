#!/bin/sh
# Legal and damaged TIFFs and PNGs read by this tree's readers, by those of the trees before
# (main's bands, 9745fa4, and the reader before them, 07ea4d7) and by libtiff's and libpng's
# own, to count what each refuses and what each loses: no legal file may be newly refused,
# no damaged one newly read as if it were whole, none lose more pixels than before. Takes
# some minutes; not a test of CTest.
#   sh bench/tiffcorpus.sh [WORK] [BEFORE...]
# WORK (default /tmp/tiffcorpus) keeps the corpus, a copy and a build of each tree compared
# and each reader's lines (corpusread.cpp); BEFORE names the trees (default 9745fa4 07ea4d7).
# The corpus: pictures made by ImageMagick (RGB, RGB with alpha, grey of 8 and 16 bits, 16-bit
# RGB, palette, bilevel, and a tall one) and put by tiffcp into every codec it writes that
# takes them, in strips of 1 row, of 16 and one strip, in tiles of 16, 32, 48, 64 and 256 and
# of 128 x 512, samples together or planes apart, some as BigTIFFs; a fax-sized page (1728 x
# 1100) in every codec that takes it, G3 1-D and 2-D, its lines on bytes or not, and G4
# among them; each TIFF again in the other bit order (FillOrder 2: NAME.lsb.tif) and in
# big-endian byte order (NAME.be.tif); PNGs of every colour type and depth, interlaced or
# not, one with a large text; then 3 cuts and 5 flipped bits of each first TIFF and PNG.
# Each legal TIFF again with a description of 300 KB, past what the readers read of a value
# of no use (NAME.tagged.tif): its table rows are apart.
# With TIMES (default 5) above 0, the legal TIFFs, without and with the description, are read
# TIMES times more by each tree's reader in turn, each file once, a whole process each, and the
# medians of its wall time, CPU time and peak resident memory printed, with what it refused.
set -eu
HERE=$(cd "$(dirname "$0")/.." && pwd)
WORK=${1:-/tmp/tiffcorpus}
[ $# -gt 0 ] && shift
BEFORE=${*:-9745fa4 07ea4d7}
. "$HERE/bench/common.sh"
need_packages libtiff-tools imagemagick
JOBS=${JOBS:-4}
mkdir -p "$WORK"

# corpusread and corpuslibread built against a tree: this one, or a copy of REV.
build_tree() {
  name=$1 tree=$2
  cmake -S "$HERE/bench/corpus" -B "$WORK/build-$name" -G Ninja -DTREE="$tree" >/dev/null
  cmake --build "$WORK/build-$name" -j "$JOBS" --target corpusread corpuslibread >/dev/null
}
build_tree here "$HERE"
for rev in $BEFORE; do
  if [ ! -d "$WORK/tree-$rev" ]; then
    mkdir -p "$WORK/tree-$rev"
    git -C "$HERE" archive "$rev" | tar -x -C "$WORK/tree-$rev"
  fi
  build_tree "$rev" "$WORK/tree-$rev"
done

# The corpus, made once.
SRC=$WORK/src LEGAL=$WORK/legal DAMAGED=$WORK/damaged
if [ ! -f "$WORK/corpus.done" ]; then
  rm -rf "$SRC" "$LEGAL" "$DAMAGED"
  mkdir -p "$SRC" "$LEGAL" "$DAMAGED"
  # im NAME ARGS...: an uncompressed TIFF source made by ImageMagick.
  im() { out=$1; shift; convert "$@" -compress none "$SRC/$out.tif"; }
  im rgb -seed 1 -size 200x150 plasma:fractal -depth 8 -type TrueColor
  im rgba "$SRC/rgb.tif" \( -size 200x150 gradient:white-black \) -alpha off -compose CopyOpacity -composite -depth 8
  im grey "$SRC/rgb.tif" -colorspace Gray -depth 8
  im grey16 "$SRC/rgb.tif" -colorspace Gray -depth 16
  im rgb16 "$SRC/rgb.tif" -depth 16
  im palette "$SRC/rgb.tif" -colors 200 -type Palette
  im bilevel "$SRC/rgb.tif" -colorspace Gray -threshold 50% -type Bilevel -depth 1
  im tall -seed 2 -size 120x700 plasma:fractal -depth 8 -type TrueColor
  im page -seed 3 -size 1728x1100 plasma:fractal -colorspace Gray -threshold 50% -type Bilevel -depth 1
  layouts="s1:-r 1|s16:-r 16|s0:-r 100000|t16:-t -w 16 -l 16|t32:-t -w 32 -l 32|t48:-t -w 48 -l 48|t64:-t -w 64 -l 64|t256:-t -w 256 -l 256|t128x512:-t -w 128 -l 512"
  apart="s16:-r 16|s0:-r 100000|t32:-t -w 32 -l 32|t128x512:-t -w 128 -l 512"
  # copies SRC OUT OPTS...: OUT.tif by tiffcp from SRC, and its copies in the other bit order
  # and byte order; none where tiffcp cannot write it.
  copies() {
    from=$1 to=$2
    shift 2
    for order in "" "-f lsb2msb:.lsb" "-B:.be"; do
      # shellcheck disable=SC2086
      tiffcp "$@" ${order%%:*} "$from" "$to${order#*:}.tif" 2>/dev/null || rm -f "$to${order#*:}.tif"
    done
  }
  for src in rgb rgba grey grey16 rgb16 palette bilevel page tall; do
    case $src in
      bilevel | page) codecs="none lzw zip packbits g3 g3:2d g3:2d:fill g4 jbig" ;;
      rgb | tall) codecs="none lzw zip zstd lzma packbits lerc jpeg webp" ;;
      rgba) codecs="none lzw zip zstd lzma packbits lerc webp" ;;
      grey) codecs="none lzw zip zstd lzma packbits lerc jpeg" ;;
      *) codecs="none lzw zip zstd lzma packbits lerc" ;;
    esac
    for codec in $codecs; do
      tag=$(echo "$codec" | tr : -)
      echo "$layouts" | tr '|' '\n' | while IFS=: read -r name opts; do
        case $codec in g3* | g4) case $name in t*) continue ;; esac ;; jbig) [ "$name" = s0 ] || continue ;; esac
        # shellcheck disable=SC2086
        copies "$SRC/$src.tif" "$LEGAL/$src.$tag.$name" -c "$codec" $opts
      done
      case $src in bilevel | page | grey | grey16 | palette) continue ;; esac
      [ "$codec" = webp ] || [ "$codec" = jpeg ] && continue
      echo "$apart" | tr '|' '\n' | while IFS=: read -r name opts; do
        # shellcheck disable=SC2086
        copies "$SRC/$src.tif" "$LEGAL/$src.$codec.$name.apart" -c "$codec" -p separate $opts
      done
    done
    for name in s0 t32 t128x512; do
      opts=$(echo "$layouts" | tr '|' '\n' | sed -n "s/^$name://p")
      # shellcheck disable=SC2086
      copies "$SRC/$src.tif" "$LEGAL/$src.lzw.$name.big" -8 -c lzw $opts
    done
  done
  # The description, read from a file: no argument may be as long.
  head -c 300000 /dev/zero | tr '\0' 'd' >"$SRC/description.txt"
  for f in "$LEGAL"/*.tif; do
    cp "$f" "${f%.tif}.tagged.tif"
    tiffset -sf ImageDescription "$SRC/description.txt" "${f%.tif}.tagged.tif" >/dev/null 2>&1 \
      || rm -f "${f%.tif}.tagged.tif"
  done
  png() { out=$1; shift; convert "$SRC/rgb.tif" "$@" "$LEGAL/$out.png"; }
  png rgb -depth 8 -type TrueColor
  png rgb16 -depth 16 -type TrueColor
  png grey -colorspace Gray -depth 8
  png grey16 -colorspace Gray -depth 16
  png bilevel -colorspace Gray -threshold 50% -type Bilevel
  png palette -colors 200 -type Palette
  png palettealpha -colors 200 -type Palette -transparent "$(convert "$SRC/rgb.tif" -format '%[pixel:p{0,0}]' info:)"
  png interlaced -depth 8 -interlace PNG
  png text -depth 8 -set comment "$(head -c 100000 /dev/zero | tr '\0' 'x')"
  convert "$SRC/rgba.tif" -depth 8 "$LEGAL/rgba.png"
  convert "$SRC/rgba.tif" -depth 16 -interlace PNG "$LEGAL/rgba16interlaced.png"
  for f in "$LEGAL"/*; do
    case $f in *.lsb.* | *.be.* | *.tagged.*) continue ;; esac
    "$WORK/build-here/corpusread" damage "$f" "$DAMAGED" 3 5
  done
  touch "$WORK/corpus.done"
fi

# Every file beside the legal one it was made from, read by each reader.
pairs=$WORK/pairs.txt
{
  for f in "$LEGAL"/*; do echo "$f $f"; done
  for f in "$DAMAGED"/*; do
    b=$(basename "$f")
    echo "$f $LEGAL/$(echo "$b" | sed 's/\.\(cut\|flip\)[0-9]*\././')"
  done
} >"$pairs"
"$WORK/build-here/corpusread" read <"$pairs" >"$WORK/here.txt"
for rev in $BEFORE; do "$WORK/build-$rev/corpusread" read <"$pairs" >"$WORK/$rev.txt"; done
"$WORK/build-here/corpuslibread" <"$pairs" >"$WORK/lib.txt"

# One table: for each file what each reader did, then the counts. A damaged file counts
# against a tree before only where both read its intact file (the trees before do not know a
# BigTIFF by its bytes, and the oldest refuses some legal files): a refused file loses all.
# shellcheck disable=SC2086
awk -v names="here $BEFORE lib" '
  FNR == 1 { r++ }
  { status[r, $6] = $1; lost[r, $6] = $2; hash[r, $6] = $5; ms[r, $6] = $4; if (r == 1) files[++n] = $6 }
  END {
    split(names, name, " "); readers = r
    for (i = 1; i <= n; i++) {
      f = files[i]; damaged = f ~ /\.(cut|flip)[0-9]+\./
      intact = f; sub(/\.(cut|flip)[0-9]+\./, ".", intact); sub(/\/damaged\//, "/legal/", intact)
      kind = damaged ? "damaged" : f ~ /\.tagged\./ ? "tagged" : "legal"; count[kind]++
      for (k = 1; k <= readers; k++) {
        if (status[k, f] != "ok" && status[k, f] != "err") refused[kind, k]++
        if (ms[k, f] > slowest[k]) { slowest[k] = ms[k, f]; slowestFile[k] = f }
      }
      # Readers 2 .. readers-1 are the trees before; the last is the libraries.
      if (!damaged && status[readers, f] == "ok" && hash[1, f] != hash[readers, f]) {
        unlikeLib++; print "legal, read unlike the library: " f
      }
      if (!damaged && status[1, f] != "ok") print "legal, refused here: " f
      for (k = 2; k < readers; k++) {
        now = status[1, f] == "ok"; before = status[k, f] == "ok"
        if (!damaged) {
          if (!now && before) newlyRefused[kind, k]++
          if (now && before && hash[1, f] != hash[k, f]) otherwise[k]++
          continue
        }
        if (status[1, intact] != "ok" || status[k, intact] != "ok") { apart[k]++; continue }
        compared[k]++; pixelsHere[k] += lost[1, f]; pixelsBefore[k] += lost[k, f]
        if (now && !before) { newlyRead[k]++; if (lost[1, f] == 0) newlyWhole[k]++ }
        if (!now && before) newlyRefusedDamaged[k]++
        if (lost[1, f] > lost[k, f]) { more[k]++; if (now) moreRead[k]++; if (more[k] <= 8) print "more lost than " name[k] ": " f " " lost[1, f] " against " lost[k, f] }
        if (lost[1, f] < lost[k, f]) fewer[k]++
      }
    }
    printf "\n%d legal files, %d of them with a long description, %d damaged\n", count["legal"] + count["tagged"],
      count["tagged"], count["damaged"]
    printf "%-24s", ""; for (k = 1; k <= readers; k++) printf "%14s", name[k]; printf "\n"
    printf "%-24s", "legal refused"; for (k = 1; k <= readers; k++) printf "%14d", refused["legal", k]; printf "\n"
    printf "%-24s", "legal tagged refused"
    for (k = 1; k <= readers; k++) printf "%14d", refused["tagged", k]; printf "\n"
    printf "%-24s", "damaged refused"; for (k = 1; k <= readers; k++) printf "%14d", refused["damaged", k]; printf "\n"
    printf "%-24s", "slowest read (ms)"; for (k = 1; k <= readers; k++) printf "%14.1f", slowest[k]; printf "\n"
    printf "legal files read here unlike libtiff or libpng, which read them cleanly: %d\n", unlikeLib
    for (k = 2; k < readers; k++) {
      printf "against %s: legal newly refused %d, of them tagged %d\n", name[k],
        newlyRefused["legal", k] + newlyRefused["tagged", k], newlyRefused["tagged", k]
      printf "  legal read by both to other pixels %d\n", otherwise[k]
      printf "  damaged files compared %d (%d not: an intact file refused by either)\n", compared[k], apart[k]
      printf "  newly read %d (%d with no pixel lost), newly refused %d\n", newlyRead[k], newlyWhole[k], newlyRefusedDamaged[k]
      printf "  more pixels lost %d (%d of them read), fewer %d; pixels lost in all %d here, %d there\n",
        more[k], moreRead[k], fewer[k], pixelsHere[k], pixelsBefore[k]
    }
  }' "$WORK/here.txt" $(for rev in $BEFORE; do echo "$WORK/$rev.txt"; done) "$WORK/lib.txt"

# The legal files read again, without and with the description, by each tree in turn: the
# medians of TIMES rounds of a whole process each (wall s, CPU s, peak resident MB).
TIMES=${TIMES:-5}
[ "$TIMES" -gt 0 ] || exit 0
printf '%s\n' "$LEGAL"/*.tif | grep -v '\.tagged\.' >"$WORK/plain.txt"
printf '%s\n' "$LEGAL"/*.tagged.tif >"$WORK/tagged.txt"
rm -f "$WORK"/time.*
for round in $(seq "$TIMES"); do
  for set in plain tagged; do
    for tree in here $BEFORE; do
      /usr/bin/time -f "%e %U %S %M" -o "$WORK/time.$tree.$set.$round" \
        "$WORK/build-$tree/corpusread" time <"$WORK/$set.txt" >"$WORK/refused.$tree.$set"
    done
  done
done
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
printf "\n%-8s %-8s %10s %10s %10s %10s   (medians of %d rounds)\n" set tree "wall s" "CPU s" "peak MB" refused "$TIMES"
for set in plain tagged; do
  for tree in here $BEFORE; do
    wall=$(cat "$WORK"/time."$tree"."$set".* | awk '{ print $1 }' | median)
    cpu=$(cat "$WORK"/time."$tree"."$set".* | awk '{ print $2 + $3 }' | median)
    peak=$(cat "$WORK"/time."$tree"."$set".* | awk '{ print $4 / 1024 }' | median)
    printf "%-8s %-8s %10.2f %10.2f %10.0f %10s\n" "$set" "$tree" "$wall" "$cpu" "$peak" \
      "$(cut -d' ' -f1 "$WORK/refused.$tree.$set")"
  done
done
