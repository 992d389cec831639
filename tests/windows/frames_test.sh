#!/bin/sh
# The Windows program's frames against the Linux program's: frames_test.sh LINUX_QUILLOX
# WINDOWS_DIR PREFIX WORK [ARCH]. At 5, 30, 44, 70 and 130 s of the show, 640x480, both on Mesa's
# llvmpipe (Wine's WGL hands the drawing to the same Mesa), the decoded pixels must be the same
# bytes. The PNG files themselves differ: the Windows build writes them with zlib alone.
#
# The headless run draws into a framebuffer object; the frame at 70 s is also drawn through each
# fallback (a pbuffer, the hidden window: QUILLOX_OFFSCREEN), the same bytes every way.
#
# ARCH i686: the 32-bit program runs on Debian's i386 Mesa and Wine (glu32 included), whose
# arithmetic is the x87's. There the frames at 44 and 70 s must be the same bytes, and the others
# may differ by one step of 255 in a few bytes (each difference is counted and shown).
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
for seconds in 5 30 44 70 130; do
  "$linux" --screenshot "$seconds" "$WORK/linux-$seconds.png" --size 640x480 ||
    fail "the Linux program could not take the frame at $seconds s"
  wine ./quillox.exe --screenshot "$seconds" "$WORK/windows-$seconds.png" --size 640x480 >"$WORK/out" 2>&1 ||
    fail "quillox.exe --screenshot $seconds failed: $(tail -n 3 "$WORK/out")"
  grep -q "hidden window" "$WORK/out" && fail "the frame at $seconds s was drawn into a hidden window: $(cat "$WORK/out")"
  exact=yes
  [ "$arch" = i686 ] && [ "$seconds" != 44 ] && [ "$seconds" != 70 ] && exact=no
  compare "$seconds" "$WORK/windows-$seconds.png" "$exact"
  echo "frame at $seconds s: as on Linux"
done
for target in pbuffer window; do
  QUILLOX_OFFSCREEN=$target wine ./quillox.exe --screenshot 70 "$WORK/windows-70-$target.png" --size 640x480 >"$WORK/out" 2>&1 ||
    fail "quillox.exe --screenshot 70 through a $target failed: $(tail -n 3 "$WORK/out")"
  if [ "$target" = window ]; then
    grep -q "hidden window" "$WORK/out" || fail "the hidden window was drawn into without a warning"
  fi
  compare 70 "$WORK/windows-70-$target.png" yes
  echo "frame at 70 s through a $target: the same pixels as on Linux"
done
echo "PASS"
