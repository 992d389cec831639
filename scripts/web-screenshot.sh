#!/bin/sh
# Writes the web version's frame at SECONDS of music as PNG, from headless Chromium: the page's
# fixed-step mode draws every frame from 0, silently, as `quillox --screenshot` does.
#
#   scripts/web-screenshot.sh SECONDS OUT.png [--size WxH] [--fps N[/D]]
#
# Builds the page first when build-web/site/ has none.
set -eu
usage() { echo "usage: scripts/web-screenshot.sh SECONDS OUT.png [--size WxH] [--fps N[/D]]" >&2; exit 2; }
[ $# -ge 2 ] || usage
seconds="$1"
out="$2"
shift 2
size=1024x768
fps=60
while [ $# -gt 0 ]; do
  case "$1" in
    --size) shift; size="${1:-}" ;;
    --fps) shift; fps="${1:-}" ;;
    *) usage ;;
  esac
  shift
done
echo "$size" | grep -Eq '^[0-9]+x[0-9]+$' || usage
echo "$fps" | grep -Eq '^[0-9]+(/[0-9]+)?$' || usage
echo "$seconds" | grep -Eq '^[0-9]+(\.[0-9]+)?$' || usage

case "$out" in /*) ;; *) out="$PWD/$out" ;; esac
cd "$(dirname "$0")/.."
if [ ! -f build-web/site/quillox.wasm ]; then
  ./scripts/web.sh --no-serve
fi
[ -d web/node_modules/playwright-core ] || (cd web && npm ci --no-audit --no-fund)
exec node web/drive/screenshot.mjs build-web/site "$size" "$fps" "$seconds=$out"
