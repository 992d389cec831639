#!/bin/sh
# Headless runs under injected faults: each case checks the exit status, the one-line message and
# what is left on disk.
#   capture_faults.sh QUILLOX CASE     (run from the build directory, where datas/ is)
# CASE: bad-input | encoders | full-disk | screenshot-output | data-files | signal-while-loading
#       | ignored-interrupt
set -u
QUILLOX=$1
CASE=$2
BUILD=$PWD
WORK=$(mktemp -d)
MOUNTED=""
PID=""
trap '[ -n "$PID" ] && kill "$PID" 2>/dev/null; [ -n "$MOUNTED" ] && umount "$MOUNTED"; rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# expect STATUS MESSAGE COMMAND...: runs COMMAND, checks its exit status and that standard error
# holds MESSAGE (a fixed string) on one line.
expect() {
  want=$1 message=$2
  shift 2
  "$@" >"$WORK/out" 2>"$WORK/log"
  got=$?
  [ "$got" = "$want" ] || fail "$*: exit $got, expected $want: $(cat "$WORK/log")"
  grep -qF -- "$message" "$WORK/log" || fail "$*: expected \"$message\", said: $(cat "$WORK/log")"
}

# Nothing but the listed names in a directory: no partial files, no hidden temporaries.
only() {
  dir=$1
  shift
  left=$(ls -A "$dir" | sort | tr '\n' ' ' | sed 's/ $//')
  [ "$left" = "$*" ] || fail "$dir holds [$left], expected [$*]"
}

# A directory on a file system of its own with FREE bytes left: a tmpfs, filled up. Without the
# right to mount one the case is skipped (status 77), never passed unchecked.
small_disk() {
  mkdir -p "$1"
  mount -t tmpfs -o size=4m tmpfs "$1" 2>/dev/null || { echo "skipped: cannot mount a tmpfs"; exit 77; }
  MOUNTED=$1
  head -c $((4 * 1024 * 1024 - $2)) /dev/zero >"$1/.filler" 2>/dev/null
}

# A stand-in for ffmpeg: reads (some of) its input, then does what the case says.
fake_encoder() {
  mkdir -p "$WORK/bin"
  cat >"$WORK/bin/ffmpeg" <<SCRIPT
#!/bin/sh
for last; do :; done
$1
SCRIPT
  chmod +x "$WORK/bin/ffmpeg"
}

case "$CASE" in
bad-input)
  # Refused before anything runs: status 2, the option named, nothing written.
  mkdir "$WORK/out.d"
  cd "$WORK/out.d" || fail cd
  expect 2 "--screenshot: not a time in seconds: 0x10" "$QUILLOX" --screenshot 0x10 x.png
  expect 2 "OUT must end in .png: x.jpg" "$QUILLOX" --screenshot 1 x.jpg
  expect 2 "--capture: --screenshot was given already" "$QUILLOX" --screenshot 1 x.png --capture x.mp4
  expect 2 "--fps does not apply to --benchmark" "$QUILLOX" --benchmark --fps 30
  expect 2 "a video needs an even width and height, not 641x481" "$QUILLOX" --capture x.mp4 --size 641x481
  expect 2 "--capture: give a .mp4" "$QUILLOX" --capture "f/%05d.jpg"
  only "$WORK/out.d" ""
  # Output that cannot be written is found before rendering, in well under the show's time.
  start=$(date +%s)
  expect 1 "screenshot failed: /nonexistent/x.png: cannot write in /nonexistent: No such file or directory" \
    "$QUILLOX" --screenshot 150 /nonexistent/x.png
  mkdir "$WORK/dir.png"
  expect 1 "screenshot failed: $WORK/dir.png: is a directory" "$QUILLOX" --screenshot 150 "$WORK/dir.png"
  expect 1 "capture failed: /nonexistent/x.mp4: cannot write in /nonexistent" "$QUILLOX" --capture /nonexistent/x.mp4
  expect 1 "cannot write in /nonexistent/f" "$QUILLOX" --capture "/nonexistent/f/%03d.png"
  [ $(( $(date +%s) - start )) -lt 20 ] || fail "unwritable outputs were found only after rendering"
  # Standard output that cannot take the text is a failure, not success (with the show's data).
  cd "$BUILD" || fail cd
  for mode in --help --version "--benchmark --size 64x48"; do
    expect 1 "cannot write to standard output: No space left on device" sh -c "exec \"$QUILLOX\" $mode >/dev/full"
  done
  ;;
encoders)
  # What a failing or missing encoder leaves: nothing at the output name and nothing beside it;
  # a good file already there survives.
  mkdir "$WORK/out.d" "$WORK/tmp"
  echo "a good file" >"$WORK/out.d/show.mp4"
  export TMPDIR="$WORK/tmp"
  capture() { env PATH="$1" "$QUILLOX" --capture "$WORK/out.d/show.mp4" --fps 30 --size 64x48 --from 10 --to 11; }
  expect 1 "cannot run the encoder (ffmpeg: No such file or directory); install ffmpeg" capture "$WORK/nothing"
  fake_encoder 'cat >/dev/null; exit 0'
  expect 1 "ffmpeg reported success but wrote nothing; $WORK/out.d/show.mp4 was not written" capture "$WORK/bin:$PATH"
  fake_encoder 'head -c 1000 >/dev/null; echo "Error writing trailer: No space left on device" >&2; exit 1'
  expect 1 "ffmpeg failed (exit status 1): Error writing trailer: No space left on device" capture "$WORK/bin:$PATH"
  fake_encoder 'head -c 1000 >"$last"; kill -KILL $$'
  expect 1 "ffmpeg failed (killed by signal 9 (Killed))" capture "$WORK/bin:$PATH"
  fake_encoder 'head -c 1000 >"$last"; exit 0'
  expect 1 "ffmpeg stopped taking frames after" capture "$WORK/bin:$PATH"
  only "$WORK/out.d" "show.mp4"
  [ "$(cat "$WORK/out.d/show.mp4")" = "a good file" ] || fail "a failed capture replaced the file that was there"
  only "$WORK/tmp" ""
  ;;
full-disk)
  # Two captures in a row to a full disk: the same clear message both times, no debris.
  small_disk "$WORK/disk" 262144
  for run in 1 2; do
    "$QUILLOX" --capture "$WORK/disk/show.mkv" --fps 30 --size 320x240 --from 20 --to 30 \
      >"$WORK/out" 2>"$WORK/log" && fail "a capture to a full disk reported success"
    grep -q "capture failed: ffmpeg failed (exit status [0-9]*): .*\(No space left on device\|File too large\)" "$WORK/log" ||
      fail "run $run said: $(cat "$WORK/log")"
    only "$WORK/disk" ".filler"
  done
  # Frames: every PNG left is whole, and the message says the capture is incomplete and why.
  mkdir "$WORK/disk/f"
  "$QUILLOX" --capture "$WORK/disk/f/%04d.png" --fps 30 --size 320x240 --from 40 --to 41 \
    >"$WORK/out" 2>"$WORK/log" && fail "a frame capture to a full disk reported success"
  grep -q "capture failed: .*could not write the PNG file: \(No space left on device\|File too large\); the capture is incomplete" \
    "$WORK/log" || fail "frames said: $(cat "$WORK/log")"
  ls "$WORK/disk/f" | grep -q '^0000.png$' || fail "no frame was kept before the disk filled"
  for png in "$WORK"/disk/f/*.png; do
    python3 -c "import sys; d=open(sys.argv[1],'rb').read(); sys.exit(d[-8:-4] != b'IEND')" "$png" ||
      fail "a truncated frame was left: $png"
  done
  ls -A "$WORK/disk/f" | grep -q '^\.' && fail "hidden temporaries left: $(ls -A "$WORK/disk/f")"
  # A screenshot whose disk fills keeps the picture that was there.
  rm -rf "$WORK/disk/f"
  head -c 250000 /dev/urandom >"$WORK/disk/shot.png"
  cp "$WORK/disk/shot.png" "$WORK/before.png"
  "$QUILLOX" --screenshot 5 "$WORK/disk/shot.png" --size 640x480 >"$WORK/out" 2>"$WORK/log" &&
    fail "a screenshot to a full disk reported success"
  grep -q "screenshot failed: $WORK/disk/shot.png: could not write the PNG file: \(No space left on device\|File too large\)" \
    "$WORK/log" || fail "screenshot said: $(cat "$WORK/log")"
  cmp -s "$WORK/disk/shot.png" "$WORK/before.png" || fail "the picture that was there was damaged"
  only "$WORK/disk" ".filler shot.png"
  ;;
screenshot-output)
  # Stopped by SIGTERM: it says so, exits 130 and writes nothing.
  QUILLOX_TRACE=1 "$QUILLOX" --screenshot 150 "$WORK/late.png" --size 320x240 2>"$WORK/log" &
  PID=$!
  # Once frames are being drawn (long before the one at 150 s), however busy the machine.
  for _ in $(seq 1200); do grep -q "first frame drawn" "$WORK/log" && break; sleep 0.1; done
  grep -q "first frame drawn" "$WORK/log" || fail "no frame drawn: $(cat "$WORK/log")"
  kill -TERM "$PID"
  wait "$PID"; rc=$?; PID=""
  [ $rc = 130 ] || fail "exit $rc after SIGTERM: $(cat "$WORK/log")"
  grep -q "screenshot interrupted at music [0-9.]* s, before the frame at 150.00 s; nothing was written" "$WORK/log" ||
    fail "said: $(cat "$WORK/log")"
  only "$WORK" "log"
  ;;
signal-while-loading)
  # SIGTERM as soon as the offscreen window is up, while the show loads, in each headless mode:
  # the run stops there, says so, exits 130 and writes nothing. (A signal that came while
  # loading used to be taken and dropped: the screenshot went on and was written, exit 0.)
  # On a busy machine the signal may land after loading; tests/app/stop_signal_test.cpp pins the
  # case without that race (the signal raised before the first frame).
  term_while_loading() {
    # NOTE: the last run's log goes first: the program's shell truncates it only once started,
    # and a wait that found that run's "swaps: " in it sent the signal before this one was up.
    rm -f "$WORK/out" "$WORK/log"
    QUILLOX_TRACE=1 "$QUILLOX" "$@" >"$WORK/out" 2>"$WORK/log" &
    PID=$!
    for _ in $(seq 6000); do grep -q "swaps: " "$WORK/log" && break; sleep 0.01; done
    grep -q "swaps: " "$WORK/log" || fail "$*: no window: $(cat "$WORK/log")"
    kill -TERM "$PID"
    wait "$PID"; rc=$?; PID=""
    [ $rc = 130 ] || fail "$*: exit $rc after SIGTERM: $(cat "$WORK/log")"
  }
  term_while_loading --screenshot 150 "$WORK/late.png" --size 320x240
  grep -q "screenshot interrupted at music [0-9.]* s, before the frame at 150.00 s; nothing was written" "$WORK/log" ||
    fail "screenshot said: $(cat "$WORK/log")"
  term_while_loading --capture "$WORK/late.mp4" --size 64x48 --to 20
  if grep -q "capture interrupted before its first frame; $WORK/late.mp4 was not written" "$WORK/log"; then
    [ -e "$WORK/late.mp4" ] && fail "a video of no frames was left"
  else
    # On a busy machine the signal may come after loading: the frames drawn by then are kept.
    grep -q "capture interrupted after [1-9][0-9]* of 1200 frames; $WORK/late.mp4 holds them" "$WORK/log" ||
      fail "capture said: $(cat "$WORK/log")"
    rm "$WORK/late.mp4"
  fi
  term_while_loading --benchmark --size 64x48
  grep -qx "quillox: benchmark interrupted; the figures above are incomplete" "$WORK/log" ||
    fail "benchmark said: $(cat "$WORK/log")"
  rm "$WORK/out" "$WORK/log"
  only "$WORK"
  ;;
ignored-interrupt)
  # Started with SIGINT ignored, as a shell script starts its background jobs: the terminal's
  # Ctrl-C is not meant for this run, which goes on to write its picture.
  (trap '' INT; exec env QUILLOX_TRACE=1 "$QUILLOX" --screenshot 150 "$WORK/shot.png" --size 64x48 --fps 20) \
    >"$WORK/out" 2>"$WORK/log" &
  PID=$!
  for _ in $(seq 1200); do grep -q "first frame drawn" "$WORK/log" && break; sleep 0.1; done
  grep -q "first frame drawn" "$WORK/log" || fail "no frame drawn: $(cat "$WORK/log")"
  grep -q "audio stopped" "$WORK/log" && fail "the run ended before the signal could be sent"
  kill -INT "$PID"
  wait "$PID"; rc=$?; PID=""
  [ $rc = 0 ] || fail "exit $rc after an ignored SIGINT: $(cat "$WORK/log")"
  [ -s "$WORK/shot.png" ] || fail "no picture written: $(cat "$WORK/log")"
  grep -q "interrupted" "$WORK/log" && fail "said: $(cat "$WORK/log")"
  ;;
data-files)
  # A FIFO or a directory in place of a data file is refused at once instead of blocking loading.
  DATAS=$BUILD/datas
  mkdir -p "$WORK/show/datas"
  cd "$WORK/show" || fail cd
  cp "$DATAS/duck.3ds" "$DATAS/s.pak" datas/
  mkfifo datas/vm2005-4.ogg
  expect 1 "cannot play the music \"datas/vm2005-4.ogg\": it is not a regular file (a FIFO, socket or device)" \
    timeout 60 "$QUILLOX" --screenshot 1 shot.png --size 64x48
  grep -q "screenshot failed: the show could not start" "$WORK/log" || fail "said: $(cat "$WORK/log")"
  rm datas/vm2005-4.ogg
  mkdir datas/vm2005-4.ogg
  expect 1 "cannot play the music \"datas/vm2005-4.ogg\": it is a directory, not a file" \
    timeout 60 "$QUILLOX" --screenshot 1 shot.png --size 64x48
  rmdir datas/vm2005-4.ogg
  cp "$DATAS/vm2005-4.ogg" datas/
  rm datas/duck.3ds
  mkfifo datas/duck.3ds
  # Without its model the show goes on, and says why once.
  expect 0 "cannot open the model datas/duck.3ds: it is not a regular file" \
    timeout 60 "$QUILLOX" --screenshot 1 shot.png --size 64x48
  only "$WORK/show" "datas shot.png"
  ;;
*) fail "unknown case $CASE" ;;
esac
echo "ok: $CASE"
