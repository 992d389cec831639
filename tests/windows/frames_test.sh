#!/bin/sh
# The Windows program's frames against the Linux program's: frames_test.sh LINUX_QUILLOX
# WINDOWS_DIR PREFIX WORK. At 5, 30, 44, 70 and 130 s of the show, 640x480, both on Mesa's
# llvmpipe (Wine's WGL hands the drawing to the same Mesa), the decoded pixels must be the same
# bytes. The PNG files themselves differ: the Windows build writes them with zlib alone.
set -eu
linux="$1"
windows="$2"
WORK="$4"
. "$(dirname "$0")/wine_session.sh"
begin_wine_test "$3"

cd "$windows"
for seconds in 5 30 44 70 130; do
  "$linux" --screenshot "$seconds" "$WORK/linux-$seconds.png" --size 640x480 ||
    fail "the Linux program could not take the frame at $seconds s"
  wine ./quillox.exe --screenshot "$seconds" "$WORK/windows-$seconds.png" --size 640x480 >"$WORK/out" 2>&1 ||
    fail "quillox.exe --screenshot $seconds failed: $(tail -n 3 "$WORK/out")"
  png_pixels "$WORK/linux-$seconds.png" "$WORK/linux-$seconds.rgb"
  png_pixels "$WORK/windows-$seconds.png" "$WORK/windows-$seconds.rgb"
  if ! cmp -s "$WORK/linux-$seconds.rgb" "$WORK/windows-$seconds.rgb"; then
    differing=$(cmp -l "$WORK/linux-$seconds.rgb" "$WORK/windows-$seconds.rgb" 2>/dev/null | wc -l)
    fail "the frame at $seconds s differs from the Linux program's in $differing bytes ($WORK/windows-$seconds.png)"
  fi
  echo "frame at $seconds s: the same pixels as on Linux"
done
echo "PASS"
