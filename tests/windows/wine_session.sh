# wine_session.sh - sourced by the Windows tests: the .exe under Wine, on a private X server.
#
# The script sets WORK (its scratch directory), sources this and calls begin_wine_test PREFIX. Every test
# shares one Wine prefix that the windows_prefix fixture made (prefix.sh): a Wine virtual desktop
# of 1024x768 set in its registry, which gives real display-mode changes and spares every hidden
# window the stall it costs without a window manager. Tests using it run one at a time
# (RESOURCE_LOCK), since a prefix's Wine server belongs to one X display at a time.
. "$(dirname "$0")/../support/x_session.sh"

fail() { echo "FAIL: $*" >&2; stop_wine; exit 1; }

# An empty WORK, the prefix's Wine server ours, a private X server; all of it ends with the script.
begin_wine_test() {
  rm -rf "$WORK" && mkdir -p "$WORK"
  use_wine "$1"
  start_private_x 1280x1024x24
  trap 'stop_wine; [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null' EXIT
}

use_wine() {
  WINEPREFIX="$1"
  WINEDEBUG=-all
  # No prompts to install Mono or Gecko: the show needs neither.
  WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
  [ -f "$WINEPREFIX/system.reg" ] || fail "no Wine prefix in $WINEPREFIX (the windows_prefix test makes it)"
  # A server left from a run on another display would keep the program off ours.
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
}

# Ends the prefix's Wine server and with it every Windows process of the test.
stop_wine() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
}

# The Wine virtual desktop's size, as "WxH" (its X window is titled "Default - Wine desktop").
wine_desktop_size() {
  xwininfo -root -tree 2>/dev/null | grep -F '"Default - Wine desktop"' | head -n1 |
    sed -n 's/.* \([0-9][0-9]*\)x\([0-9][0-9]*\)+.*/\1x\2/p'
}

# Decoded pixels of a PNG file as raw RGB, for comparisons that do not depend on the encoder.
png_pixels() { ffmpeg -v error -y -i "$1" -f rawvideo -pix_fmt rgb24 "$2"; }
