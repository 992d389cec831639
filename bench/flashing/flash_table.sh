#!/bin/sh
# The flash checker's closing line for the show and the gentle show, and the show's seconds over
# the limit, scene by scene:
#   flash_table.sh FLASHCHECK [SIZE [FPS]]   (run from the build directory; default 1024x768, 60)
# A figure, not a test: the show itself fails on purpose; tests/flashcheck holds the gentle show.
set -eu
FLASHCHECK=$1
SIZE=${2:-1024x768}
FPS=${3:-60}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

for show in show gentle; do
  option=""
  [ "$show" = gentle ] && option=--gentle
  start=$(date +%s)
  status=0
  "$FLASHCHECK" --size "$SIZE" --fps "$FPS" $option >"$WORK/$show.csv" || status=$?
  echo "$show, $SIZE at $FPS fps ($(($(date +%s) - start)) s, exit $status):"
  echo "  $(tail -n 1 "$WORK/$show.csv")"
  # Aligned seconds over 6 transitions, and those with 4 or more in some second-long window.
  awk -F, 'NR > 1 && NF == 8 {
      scene = $1 < 27 ? "title" : $1 < 41 ? "cube lattice" : $1 < 65 ? "box arc" : $1 < 123 ? "slide show" : "fog tunnel"
      if ($8 == 1) { failing[scene]++; list[scene] = list[scene] " " $1 }
      if ($6 > most[scene]) most[scene] = $6
      seen[scene] = 1
    }
    END {
      for (scene in seen)
        printf "  %-13s most in a second %2d; failing seconds %2d:%s\n", scene, most[scene], failing[scene], list[scene]
    }' "$WORK/$show.csv" | sort
done
