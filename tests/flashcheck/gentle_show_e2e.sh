#!/bin/sh
# The gentle show and the flash checker, by the real programs:
#   gentle_show_e2e.sh QUILLOX FLASHCHECK CASE [ARGS]   (run from the build directory)
# CASE: passes WxH FPS     the whole gentle show passes the checker, with no extended failure
#       frames             the checker reads captured PNG frames as it reads frames it renders
#       where              the gentle show differs from the show only where the show flashes
#       refused            wrong command lines and missing frames: the exit status and one line
set -u
QUILLOX=$1
FLASHCHECK=$2
CASE=$3
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

case "$CASE" in
passes)
  "$FLASHCHECK" --gentle --size "$4" --fps "$5" >"$WORK/report.csv" 2>"$WORK/log"
  status=$?
  verdict=$(tail -n 1 "$WORK/report.csv")
  echo "$verdict"
  [ "$status" = 0 ] || fail "exit $status: $verdict $(cat "$WORK/log")"
  case "$verdict" in *"no extended failure; verdict PASS") ;; *) fail "verdict: $verdict" ;; esac
  # Every second of the show was checked: the music (about 155 s) and the five seconds after it.
  [ "$(head -n 1 "$WORK/report.csv")" = "second,frame_general,field_general,frame_red,field_red,window_most,extended,fails" ] ||
    fail "CSV header: $(head -n 1 "$WORK/report.csv")"
  last=$(tail -n 2 "$WORK/report.csv" | head -n 1 | cut -d, -f1)
  rows=$(($(wc -l <"$WORK/report.csv") - 2))
  [ "$rows" -ge 150 ] && [ "$last" = $((rows - 1)) ] || fail "$rows rows up to second $last"
  awk -F, 'NR > 1 && NF == 8 && ($6 > 6 || $8 != 0) { exit 1 }' "$WORK/report.csv" || fail "a row over the limit"
  ;;
frames)
  # The tunnel at its most flashing: captured to PNG, then checked from the files and rendered.
  mkdir "$WORK/f"
  "$QUILLOX" --capture "$WORK/f/%05d.png" --size 128x96 --fps 30 --from 125 --to 128 2>"$WORK/log" ||
    fail "capture: $(cat "$WORK/log")"
  "$FLASHCHECK" --frames "$WORK/f/%05d.png" --fps 30 --from 125 >"$WORK/read.csv"
  read_status=$?
  "$FLASHCHECK" --size 128x96 --fps 30 --from 125 --to 128 >"$WORK/drawn.csv"
  drawn_status=$?
  [ "$read_status" = "$drawn_status" ] || fail "exit $read_status from the files, $drawn_status rendered"
  cmp -s "$WORK/read.csv" "$WORK/drawn.csv" || fail "reports differ: $(diff "$WORK/read.csv" "$WORK/drawn.csv")"
  [ "$(wc -l <"$WORK/read.csv")" = 5 ] || fail "expected 3 seconds: $(cat "$WORK/read.csv")"
  ;;
where)
  # Title, box arc, slides: the same bytes. Tunnel: different.
  for t in 5 20 50 70 100 130; do
    "$QUILLOX" --screenshot "$t" "$WORK/show.png" --size 160x120 --fps 10 2>/dev/null || fail "screenshot at $t"
    "$QUILLOX" --screenshot "$t" "$WORK/gentle.png" --size 160x120 --fps 10 --gentle 2>/dev/null || fail "gentle screenshot at $t"
    if [ "$t" = 130 ]; then
      cmp -s "$WORK/show.png" "$WORK/gentle.png" && fail "the gentle tunnel at $t s is the show's"
    else
      cmp -s "$WORK/show.png" "$WORK/gentle.png" || fail "the gentle show differs at $t s"
    fi
  done
  # The lattice: only the kicks' frames change, and some do.
  mkdir "$WORK/a" "$WORK/b"
  "$QUILLOX" --capture "$WORK/a/%03d.png" --size 160x120 --fps 30 --from 32 --to 35 2>/dev/null || fail "capture"
  "$QUILLOX" --capture "$WORK/b/%03d.png" --size 160x120 --fps 30 --from 32 --to 35 --gentle 2>/dev/null ||
    fail "gentle capture"
  changed=0
  for frame in "$WORK"/a/*.png; do
    cmp -s "$frame" "$WORK/b/$(basename "$frame")" || changed=$((changed + 1))
  done
  echo "lattice: $changed of 90 frames changed"
  [ "$changed" -gt 0 ] && [ "$changed" -lt 30 ] || fail "$changed of 90 lattice frames changed"
  ;;
refused)
  # 2 for a wrong command line, with the option named; 1 when there is nothing to check.
  for args in "--size 64x48" "--fps 2000" "--frames x.png" "--frames f/%05d.png --gentle" "--to 5 --from 9" \
      "--colour red"; do
    "$FLASHCHECK" $args >"$WORK/out" 2>"$WORK/err"
    status=$?
    [ "$status" = 2 ] || fail "$args: exit $status"
    [ -s "$WORK/out" ] && fail "$args: printed a report"
    head -n 1 "$WORK/err" | grep -q "^quillox-flashcheck: " || fail "$args: said $(head -n 1 "$WORK/err")"
  done
  "$FLASHCHECK" --frames "$WORK/none/%05d.png" --fps 30 >"$WORK/out" 2>"$WORK/err"
  status=$?
  [ "$status" = 1 ] || fail "missing frames: exit $status"
  grep -q "cannot read $WORK/none/00000.png as PNG" "$WORK/err" || fail "missing frames: said $(cat "$WORK/err")"
  ;;
*)
  fail "unknown case $CASE"
  ;;
esac
