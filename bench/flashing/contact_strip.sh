#!/bin/sh
# A stretch of the show above the same stretch of the gentle show, as PNG:
#   contact_strip.sh QUILLOX FROM OUT.png [STEP [COUNT]]   (run from the build directory)
# COUNT frames (8 unless told) every STEP/60 s (8 unless told: one second) from FROM, drawn at
# 320x240 and 60 frames a second; each labelled with its music time.
set -eu
QUILLOX=$1
FROM=$2
OUT=$3
STEP=${4:-8}
COUNT=${5:-8}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
TO=$(awk -v f="$FROM" -v s="$STEP" -v c="$COUNT" 'BEGIN { printf "%.4f", f + s * c / 60 }')
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
for show in show gentle; do
  mkdir "$WORK/$show"
  option=""
  [ "$show" = gentle ] && option=--gentle
  "$QUILLOX" --capture "$WORK/$show/%03d.png" --size 320x240 --fps 60 --from "$FROM" --to "$TO" $option 2>/dev/null
  ffmpeg -v error -y -i "$WORK/$show/%03d.png" -vf "select='not(mod(n\,$STEP))',drawtext=fontfile=$font:text='$show $FROM s + %{eif\:n*$STEP\:d}/60':x=6:y=6:fontsize=14:fontcolor=white:box=1:boxcolor=black@0.6,tile=${COUNT}x1" \
    -frames:v 1 "$WORK/$show.png"
done
ffmpeg -v error -y -i "$WORK/show.png" -i "$WORK/gentle.png" -filter_complex vstack=2 "$OUT"
echo "contact_strip.sh: wrote $OUT"
