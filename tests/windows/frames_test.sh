#!/bin/sh
# The Windows program's frames against the Linux program's: frames_test.sh LINUX_QUILLOX
# WINDOWS_DIR PREFIX WORK [ARCH [GLRETRACE I386_GLXTRACE]]. Both draw on Mesa's llvmpipe (Wine's
# WGL hands the drawing to the same Mesa). The PNG files themselves differ (the Windows build
# writes them with zlib alone): their decoded pixels are compared.
#
# x86_64: every frame is the Linux program's very bytes. At 5, 30, 44, 70 and 130 s (640x480) as
# the headless runs draw by default (the framebuffer object drawn in a window's row order), and at
# 30 s at 1600x1200, larger than Wine's 1024x768 desktop. Through each other target, asked for by
# QUILLOX_OFFSCREEN (the program must say it drew there, not fall back): the pbuffer at 5 and
# 130 s (with the 32-bit depth buffer Wine first offers, 801 bytes were off at 130 s) and the
# hidden window at 130 s; the upright framebuffer object (the fallback for drivers without clip
# control) only at 70 s, where Mesa rounds none of its pixels otherwise (at 5, 30 and 130 s it
# is one or two steps of 255 off in 45, 2714 and 13,080 bytes: Mesa draws it the other way up
# from a window).
#
# i686: the 32-bit program hands OpenGL the x86_64 program's very calls, but Debian's i386 Mesa
# (under wine32) rasterizes some pixels a step otherwise than the 64-bit one. Measured by tracing
# both programs' GL calls under Wine (apitrace) and drawing the traces again: the x86_64
# program's calls drawn by the 32-bit Mesa are the i686 program's frames byte for byte at 5, 30,
# 35, 44, 70, 100, 125 and 130 s, 42, 8, 90, 2, 0, 0, 1143 and 3687 of 921,600 bytes a step of 255
# off the Linux program's; the i686 program's calls drawn by the 64-bit Mesa are the Linux
# program's bytes at every one of them. (Before, the i686 program's own calls were off too, from
# its x87 arithmetic, Wine's i386 glu32 and a tunnel that only the x86_64 compiler drew
# unrounded: drawn by the 64-bit Mesa they were 54, 7674 and 8676 bytes off at 5, 125 and 130 s,
# and its frames at 5, 30, 44 and 130 s 56, 8, 2 and 9297.) So here the frames at 70 and 100 s
# must be the Linux program's bytes and the others within one step in at most 1% of the bytes;
# and where apitrace and its i386 wrapper are installed (GLRETRACE and I386_GLXTRACE below), each
# of the others is also traced and drawn again by the 64-bit Mesa, which must give the Linux
# program's very bytes: all that is the program's own is exact. The offscreen target's frames
# are the hidden window's very bytes at 5 and 130 s (it draws what a window does).
set -eu
linux="$1"
windows="$2"
WORK="$4"
arch="${5:-x86_64}"
glretrace="${6:-}"
i386_glxtrace="${7:-}"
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

# compare EXPECTED_PNG WINDOWS_PNG WHAT EXACT(yes|no)
compare() {
  png_pixels "$1" "$1.rgb"
  png_pixels "$2" "$2.rgb"
  cmp -s "$1.rgb" "$2.rgb" && return 0
  set -- "$1" "$2" "$3" "$4" $(differences "$1.rgb" "$2.rgb")
  if [ "$4" = no ] && [ "$5" != size ]; then
    bytes=$(stat -c %s "$2.rgb")
    if [ "$6" -le 1 ] && [ "$5" -le $((bytes / 100)) ]; then
      echo "$3: $5 of $bytes bytes one step off ($2)"
      return 0
    fi
  fi
  fail "$3 differs in $5 bytes, by up to $6 ($2)"
}

# replay_gl_calls TRACE SECONDS: the traced calls drawn again by glretrace (the 64-bit Mesa), up
# to the program's last glReadPixels, must give the Linux program's frame ($linux_png) exactly.
# NOTE: the default target draws in a window's row order, upside down to GL's own reading, which
# glretrace's snapshot is: it is turned over before the comparison.
replay_gl_calls() {
  call=$("$apitrace" dump --grep='^glReadPixels$' "$1" 2>/dev/null | sed -n 's/^\([0-9][0-9]*\) glReadPixels.*/\1/p' | tail -n 1)
  [ -n "$call" ] || fail "the trace of the frame at $2 s holds no glReadPixels"
  rm -f "$WORK"/replay-*.png
  "$glretrace" -S "$call" -s "$WORK/replay-" "$1" >"$WORK/replay.log" 2>&1 ||
    fail "glretrace could not draw the trace of the frame at $2 s: $(tail -n 3 "$WORK/replay.log")"
  snapshot=$(ls "$WORK"/replay-*.png 2>/dev/null | head -n 1)
  [ -n "$snapshot" ] || fail "glretrace took no snapshot at call $call: $(tail -n 3 "$WORK/replay.log")"
  ffmpeg -v error -y -i "$snapshot" -vf vflip -f rawvideo -pix_fmt rgb24 "$WORK/replay.rgb"
  png_pixels "$linux_png" "$WORK/linux.rgb"
  cmp -s "$WORK/linux.rgb" "$WORK/replay.rgb" ||
    fail "the GL calls of the frame at $2 s, drawn by the 64-bit Mesa, differ from the Linux program's frame in $(differences "$WORK/linux.rgb" "$WORK/replay.rgb") (bytes, largest step)"
  echo "frame at $2 s: its GL calls, drawn by the 64-bit Mesa, give the Linux program's bytes"
}

cd "$windows"
# shoot TARGET SECONDS [SIZE]: the frame through that offscreen target ("" for the default), and
# the Linux program's at the same time and size. Sets out. With trace set, the program's GL calls
# are traced into that file (apitrace's i386 wrapper, preloaded into wine32's Unix side).
shoot() {
  size="${3:-640x480}"
  linux_png="$WORK/linux-$2-$size.png"
  [ -f "$linux_png" ] || "$linux" --screenshot "$2" "$linux_png" --size "$size" ||
    fail "the Linux program could not take the frame at $2 s ($size)"
  out="$WORK/windows-$2-$size${1:+-$1}.png"
  if [ -n "${trace:-}" ]; then
    TRACE_FILE="$trace" LD_PRELOAD="$i386_glxtrace" QUILLOX_OFFSCREEN="$1" \
      wine ./quillox.exe --screenshot "$2" "$out" --size "$size" >"$WORK/out" 2>&1 ||
      fail "quillox.exe --screenshot $2, traced, failed: $(tail -n 3 "$WORK/out")"
  else
    QUILLOX_OFFSCREEN="$1" wine ./quillox.exe --screenshot "$2" "$out" --size "$size" >"$WORK/out" 2>&1 ||
      fail "quillox.exe --screenshot $2 ${1:+through the $1 target }failed: $(tail -n 3 "$WORK/out")"
  fi
  if [ "$1" = window ]; then
    grep -q "hidden window" "$WORK/out" || fail "the hidden window was drawn into without a warning"
  elif grep -q "hidden window" "$WORK/out"; then
    fail "the frame at $2 s was drawn into a hidden window: $(cat "$WORK/out")"
  elif [ -n "$1" ]; then
    grep -q "drawing offscreen into the $1 target" "$WORK/out" ||
      fail "asked for the $1 target, the program said: $(cat "$WORK/out")"
  fi
}

if [ "$arch" = x86_64 ]; then
  for seconds in 5 30 44 70 130; do
    shoot "" "$seconds"
    compare "$linux_png" "$out" "the frame at $seconds s" yes
    echo "frame at $seconds s: the Linux program's bytes"
  done
  shoot "" 30 1600x1200
  compare "$linux_png" "$out" "the frame at 30 s, 1600x1200" yes
  echo "frame at 30 s, 1600x1200: the Linux program's bytes"
  for case in "pbuffer 5" "pbuffer 130" "window 130"; do
    set -- $case
    shoot "$1" "$2"
    compare "$linux_png" "$out" "the frame at $2 s through the $1" yes
    echo "frame at $2 s through the $1: the Linux program's bytes"
  done
  shoot upright-framebuffer 70
  compare "$linux_png" "$out" "the frame at 70 s through the upright framebuffer object" yes
  echo "frame at 70 s through the upright framebuffer object: the Linux program's bytes"
else
  trace=""
  if [ -n "$glretrace" ]; then
    apitrace="$(dirname "$glretrace")/apitrace"
    [ -x "$apitrace" ] && [ -f "$i386_glxtrace" ] || fail "no apitrace beside $glretrace, or no $i386_glxtrace"
  fi
  for seconds in 5 30 44 70 100 130; do
    exact=no
    case "$seconds" in 70 | 100) exact=yes ;; esac
    [ -z "$glretrace" ] || [ "$exact" = yes ] || trace="$WORK/$seconds.trace"
    shoot "" "$seconds"
    compare "$linux_png" "$out" "the frame at $seconds s" "$exact"
    if [ "$exact" = yes ]; then
      echo "frame at $seconds s: the Linux program's bytes"
    else
      echo "frame at $seconds s: within one step of the Linux program's"
    fi
    if [ -n "$trace" ]; then
      replay_gl_calls "$trace" "$seconds"
      rm -f "$trace"
      trace=""
    fi
    case "$seconds" in
      5 | 130)
        offscreen="$out"
        shoot window "$seconds"
        compare "$offscreen" "$out" "the hidden window's frame at $seconds s against the offscreen target's" yes
        echo "frame at $seconds s: the offscreen target's bytes are the hidden window's"
        ;;
    esac
  done
  [ -n "$glretrace" ] || echo "note: apitrace or its i386 wrapper not installed: the GL calls were not drawn again by the 64-bit Mesa"
fi
echo "PASS"
