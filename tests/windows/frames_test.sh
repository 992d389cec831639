#!/bin/sh
# The Windows program's frames against the Linux program's: frames_test.sh LINUX_QUILLOX
# WINDOWS_DIR PREFIX WORK [ARCH]. At 5, 30, 44, 70 and 130 s of the show, 640x480, both on Mesa's
# llvmpipe (Wine's WGL hands the drawing to the same Mesa). The PNG files themselves differ (the
# Windows build writes them with zlib alone): their decoded pixels are compared.
#
# Drawn as a window draws (QUILLOX_OFFSCREEN=window, the hidden window), the frames at 5, 70 and
# 130 s must be the Linux program's very bytes. Drawn off screen, as the headless runs are by
# default (a pbuffer), and through a framebuffer object, llvmpipe rounds a few pixels otherwise:
# those frames may be one step of 255 off in some bytes, each difference counted and shown.
#
# ARCH i686: the 32-bit program runs on Debian's i386 Mesa and Wine (glu32 included). There even
# the window's frames are one step off in a few bytes but at 44 and 70 s.
set -eu
linux="$1"
windows="$2"
WORK="$4"
arch="${5:-x86_64}"
. "$(dirname "$0")/wine_session.sh"
begin_wine_test "$3"

# Bytes that differ between two raw frames, and the largest difference.
differences() {
  node -e '
    const fs = require("fs");
    const a = fs.readFileSync(process.argv[1]), b = fs.readFileSync(process.argv[2]);
    let count = 0, largest = 0;
    if (a.length !== b.length) { console.log("size", a.length, b.length); process.exit(0); }
    for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) { count++; largest = Math.max(largest, Math.abs(a[i] - b[i])); }
    console.log(count, largest);' "$1" "$2"
}

# compare SECONDS WINDOWS_PNG EXACT(yes|no)
compare() {
  png_pixels "$WORK/linux-$1.png" "$WORK/linux-$1.rgb"
  png_pixels "$2" "$2.rgb"
  cmp -s "$WORK/linux-$1.rgb" "$2.rgb" && return 0
  set -- "$1" "$2" "$3" $(differences "$WORK/linux-$1.rgb" "$2.rgb")
  [ "$3" = no ] && [ "$4" != size ] && [ "$5" -le 1 ] && {
    echo "frame at $1 s: $4 of $(stat -c %s "$2.rgb") bytes one step from the Linux program's ($2)"
    return 0
  }
  fail "the frame at $1 s differs from the Linux program's in $4 bytes, by up to $5 ($2)"
}

cd "$windows"
# shoot TARGET SECONDS: the frame through that offscreen target ("" for the default)
shoot() {
  [ -f "$WORK/linux-$2.png" ] || "$linux" --screenshot "$2" "$WORK/linux-$2.png" --size 640x480 ||
    fail "the Linux program could not take the frame at $2 s"
  out="$WORK/windows-$2${1:+-$1}.png"
  QUILLOX_OFFSCREEN="$1" wine ./quillox.exe --screenshot "$2" "$out" --size 640x480 >"$WORK/out" 2>&1 ||
    fail "quillox.exe --screenshot $2 ${1:+through a $1 }failed: $(tail -n 3 "$WORK/out")"
  if [ "$1" = window ]; then
    grep -q "hidden window" "$WORK/out" || fail "the hidden window was drawn into without a warning"
  elif grep -q "hidden window" "$WORK/out"; then
    fail "the frame at $2 s was drawn into a hidden window: $(cat "$WORK/out")"
  fi
  exact=no
  if [ "$1" = window ]; then
    exact=yes
    [ "$arch" = i686 ] && [ "$2" != 44 ] && [ "$2" != 70 ] && exact=no
  fi
  compare "$2" "$out" "$exact"
  echo "frame at $2 s${1:+ through a $1}: as on Linux"
}
for seconds in 5 30 44 70 130; do shoot "" "$seconds"; done
for seconds in 5 70 130; do shoot window "$seconds"; done
shoot framebuffer 70
echo "PASS"
