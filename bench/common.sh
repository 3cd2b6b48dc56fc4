# Shared by the benchmark scripts, which source it first:
#   . "$(dirname "$0")/common.sh"
# Sets HERE (the source tree), BUILD (the first argument, else HERE/build) and SUDO.
HERE=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$HERE/build}
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

# need_packages PACKAGE...: installs the Debian packages that are not installed yet. The
# peers of the benchmarks are installed here only, never by scripts/deps.sh.
need_packages() {
  missing=""
  for p in "$@"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
  done
  if [ -n "$missing" ]; then
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing
  fi
}

# need_photos ROOT SET: makes the photo set ROOT/SET with the shared photos script unless
# it is there.
need_photos() {
  [ -d "$1/$2" ] || $SUDO sh "$HERE/../shared/bench/photos.sh" "$1" "$2"
}

# versus_before NAME ARG...: begins a benchmark of this build against the code before it, given
# the script's own arguments: sets PHOTOS (the second, else /tmp/photos) with its real photos made,
# and ROUNDS (the third, else 3), and stops unless BEFORE names that build's NAME.
versus_before() {
  name=$1
  PHOTOS=${3:-/tmp/photos}
  ROUNDS=${4:-3}
  if [ -z "${BEFORE:-}" ]; then
    echo "BEFORE must name the $name of the code before" >&2
    exit 2
  fi
  need_photos "$PHOTOS" real
}

# need_giants PHOTO_ROOT: sets GIANTS to PHOTO_ROOT/giants and makes there, from the first real
# photo, the 12000 x 9000 pictures unless they are there (abortgaps_bench, built first).
need_giants() {
  GIANTS="$1/giants"
  if [ ! -s "$GIANTS/giant_baseline.jpg" ]; then
    QT_QPA_PLATFORM=offscreen "$BUILD/bench/abortgaps_bench" --giants "$(ls "$1"/real/*.jpg | head -n 1)" "$GIANTS"
  fi
}

# run_bench NAME ARG...: builds the benchmark NAME and runs it.
run_bench() {
  name=$1
  shift
  cmake --build "$BUILD" --target "$name"
  "$BUILD/bench/$name" "$@"
}

# magick_room DIR: lets ImageMagick make and read pictures of 12000 x 9000 and more, through a
# policy of its own in DIR/.magick: Debian's caps a picture's sides, its area and its pixel cache.
magick_room() {
  mkdir -p "$1/.magick"
  cat >"$1/.magick/policy.xml" <<'POLICY'
<policymap>
  <policy domain="resource" name="memory" value="4GiB"/>
  <policy domain="resource" name="map" value="8GiB"/>
  <policy domain="resource" name="width" value="64KP"/>
  <policy domain="resource" name="height" value="64KP"/>
  <policy domain="resource" name="area" value="1GP"/>
  <policy domain="resource" name="disk" value="16GiB"/>
</policymap>
POLICY
  export MAGICK_CONFIGURE_PATH="$1/.magick"
}
