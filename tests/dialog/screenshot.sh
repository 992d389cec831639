#!/bin/sh
# Makes docs/dialog.png: the setup dialog as it first appears, on an 800x600 Xvfb screen of its
# own, grabbed with ffmpeg and then dismissed with Escape. Run from the source tree after a build:
#   tests/dialog/screenshot.sh [build-dir] [out.png]
set -eu
build=${1:-build}
out=${2:-docs/dialog.png}
displayfile=$(mktemp)
# -noreset: the server would otherwise reset, refusing clients, each time xdotool's last call left.
Xvfb -displayfd 1 -screen 0 800x600x24 -nolisten tcp -noreset >"$displayfile" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -f "$displayfile"' EXIT
for _ in $(seq 100); do [ -s "$displayfile" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$displayfile")" GDK_BACKEND=x11 NO_AT_BRIDGE=1
unset WAYLAND_DISPLAY
(cd "$build" && ./quillox) &
program=$!
window=$(xdotool search --sync --name '^Velmora 2005 Quillox by Tarnel$' | head -1)
sleep 1   # let the first frame reach the screen
eval "$(xdotool getwindowgeometry --shell "$window")"
ffmpeg -loglevel error -y -f x11grab -draw_mouse 0 -video_size "${WIDTH}x${HEIGHT}" -i "$DISPLAY+$X,$Y" \
  -frames:v 1 "$out"
xdotool windowfocus --sync "$window" key Escape
wait $program
echo "wrote $out (${WIDTH}x${HEIGHT})"
