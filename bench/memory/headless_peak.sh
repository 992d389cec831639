#!/bin/sh
# Peak memory and wall time of the headless modes, as /usr/bin/time -v reports them:
#   headless_peak.sh QUILLOX [SIZE]     (run from the build directory, where datas/ is)
# A whole-show screenshot draws every frame of the show offscreen; its peak must not grow with the
# length of the run.
set -eu
QUILLOX=$1
SIZE=${2:-1024x768}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

measure() {
  what=$1
  shift
  /usr/bin/time -v "$@" >"$WORK/out" 2>"$WORK/time" || { echo "$what: failed"; cat "$WORK/time"; return 1; }
  awk -v what="$what" '
    /Maximum resident set size/ { peak = $NF }
    /Elapsed \(wall clock\)/ { wall = $NF }
    END { printf "%-40s peak %7.1f MB   wall %s\n", what, peak / 1024, wall }' "$WORK/time"
}

measure "screenshot at 40 s, $SIZE" "$QUILLOX" --screenshot 40 "$WORK/a.png" --size "$SIZE"
measure "screenshot at 160 s (whole show), $SIZE" "$QUILLOX" --screenshot 160 "$WORK/b.png" --size "$SIZE"
measure "benchmark, $SIZE" "$QUILLOX" --benchmark --size "$SIZE"
