#!/bin/sh
# Renders the show at a dozen moments with --screenshot and joins them into one picture:
#   scripts/contact-sheet.sh [OUT.png]      (default docs/show.png; needs a built build/)
set -eu
cd "$(dirname "$0")/.."
OUT=${1:-docs/show.png}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
MOMENTS="5 15 20 30 43 46 66 70 80 100 118 130"
i=0
for t in $MOMENTS; do
  (cd build && ./quillox --screenshot "$t" "$WORK/$(printf %02d $i).png" --size 400x300 --fps 30)
  i=$((i + 1))
done
# Four across, three down, each moment labelled with its music time.
set -- $MOMENTS
inputs=""; filters=""; n=0
for f in "$WORK"/*.png; do
  inputs="$inputs -i $f"
  filters="$filters[$n]drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf:text='$1 s':x=8:y=8:fontsize=18:fontcolor=white:box=1:boxcolor=black@0.6[l$n];"
  shift; n=$((n + 1))
done
ffmpeg -v error -y $inputs -filter_complex \
  "${filters}[l0][l1][l2][l3]hstack=4[r0];[l4][l5][l6][l7]hstack=4[r1];[l8][l9][l10][l11]hstack=4[r2];[r0][r1][r2]vstack=3" \
  "$OUT"
echo "contact-sheet.sh: wrote $OUT"
