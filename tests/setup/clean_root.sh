#!/bin/sh
# The README's set-up from nothing, as a newcomer meets it: on clean roots of this machine's Debian
# release (mmdebstrap's minbase, the release check's base), with no display, the scripts install
# only their own groups and build. scripts/test.sh runs this as root after the suite.
#
#   tests/setup/clean_root.sh
#
# Root A, as root: ./scripts/play.sh --to 3 installs the play and capture groups and writes a 3 s
#   build/quillox.mp4; then ./scripts/windows.sh installs the windows group and builds quillox.exe.
# Root B, as a plain user with sudo, GoogleTest preinstalled: ./scripts/web.sh --no-serve installs
#   the web group through sudo and builds the page; then ./scripts/play.sh --to 3 adds the capture
#   group and writes the video, with the tests configured beside the program (no test tool there).
# After each script no package of another group may be installed: a script that only works because
# something else brought a package along would fail a newcomer.
#
# Kept between runs in QUILLOX_RELEASE_CACHE (default /var/cache/quillox-release): the base, the
# packages downloaded (the first run fetches them: minutes) and, so that later runs build in
# minutes, a compiler cache, which holds only what the roots' own compilers made (no package
# comes from it; Debian's Emscripten brings its system libraries prebuilt).
set -eu
cd "$(dirname "$0")/../.."
repo=$PWD
check="$repo/build/setup-check"
cache="${QUILLOX_RELEASE_CACHE:-/var/cache/quillox-release}"
started=$(date +%s)
last=$started
failures=0
fail() { echo "set-up check: FAIL: $*" >&2; failures=$((failures + 1)); }
fatal() { echo "set-up check: FAIL: $*" >&2; exit 1; }
lap() {
  now=$(date +%s)
  echo "set-up check: $1 ($((now - last)) s)"
  last=$now
}
[ "$(id -u)" -eq 0 ] || fatal "the clean roots need root (chroot and mounts)"
mkdir -p "$cache"
exec 8>"$cache/setup-check.lock"
flock -n 8 || fatal "another set-up check is running on this machine"
rm -rf "$check"
mkdir -p "$check" "$cache/ccache"
# Root and the plain user of the other root share the compiler cache.
chmod 1777 "$cache/ccache"
. tests/support/debian_root.sh
debian_root_base
lap "clean root base ready"

# The source as a checkout has it: the files git knows and new ones not ignored.
export_source() {
  mkdir -p "$1"
  git ls-files -z --cached --others --exclude-standard |
    xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh | tar --null -T - -cf - | tar -C "$1" -xf -
}

# Fails when a script asked for a package (apt marks it manually installed) that only other groups
# name (the test tools, the other builds' compilers), besides those the check put there itself
# ($preinstalled). What the groups' packages depend on may be anything.
only_groups() {
  target="$1" what="$2"
  shift 2
  ./scripts/install-deps.sh --list "$@" >"$check/wanted"
  printf '%s\n' $preinstalled >>"$check/wanted"
  LC_ALL=C sort -u -o "$check/wanted" "$check/wanted"
  in_root "$target" apt-mark showmanual | LC_ALL=C sort -u >"$check/manual"
  extra=$(./scripts/install-deps.sh --list test release | LC_ALL=C comm -23 - "$check/wanted" |
    LC_ALL=C comm -12 - "$check/manual" | tr '\n' ' ')
  [ -z "$extra" ] || fail "$what asked for packages beyond the groups $*: $extra"
}

# Runs a script of ours in ROOT as USER (root or viewer) in the checkout there, with no display and
# the caches mounted; its output goes to $check/NAME.log.
run_script() {
  target="$1" user="$2" name="$3"
  shift 3
  home=/root
  [ "$user" = root ] || home=/home/$user
  unshare --mount --propagation private sh -euc '
    target="$1"; cache="$2"; home="$3"; user="$4"; shift 4
    mkdir -p "$target/var/cache/quillox-ccache"
    mount --bind "$cache/ccache" "$target/var/cache/quillox-ccache"
    mount -t proc proc "$target/proc"
    mount --rbind /dev "$target/dev"
    mount --bind "$cache/archives" "$target/var/cache/apt/archives"
    exec chroot "$target" runuser -u "$user" -- env -i HOME="$home" PATH=/usr/local/bin:/usr/bin:/bin \
      LANG=C.UTF-8 TERM=dumb CCACHE_DIR=/var/cache/quillox-ccache CCACHE_BASEDIR="$home/quillox" CCACHE_UMASK=000 \
      CMAKE_C_COMPILER_LAUNCHER=/usr/local/bin/ccache-if-there CMAKE_CXX_COMPILER_LAUNCHER=/usr/local/bin/ccache-if-there \
      sh -c "cd \"\$HOME/quillox\" && exec \"\$@\"" sh "$@"' run_script "$target" "$cache" "$home" "$user" "$@" \
    >"$check/$name.log" 2>&1
}

# What a root needs beyond the base to take our caches (never a package of ours): ccache, reached
# through a wrapper that runs the compiler itself where a script has not installed one.
prepare_root() {
  apt_in_root "$1" ccache
  cat >"$1/usr/local/bin/ccache-if-there" <<'WRAPPER'
#!/bin/sh
# Only the native compilers go through the cache; Emscripten's keep their own.
case "$1" in
  *em++|*emcc) exec "$@" ;;
esac
exec ccache "$@"
WRAPPER
  chmod 755 "$1/usr/local/bin/ccache-if-there"
}

video_seconds() {
  in_root "$1" ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 "$2" 2>/dev/null || echo 0
}
check_video() {
  target="$1" video="$2" what="$3"
  seconds=$(video_seconds "$target" "$video")
  case "$seconds" in
    2.9*|3.0*|3.1*) echo "set-up check: $what wrote a ${seconds} s video" ;;
    *) fail "$what: no 3 s video at $video (duration: ${seconds:-none}; log: $check)" ;;
  esac
}

preinstalled="ccache"
# ---- root A: as root ----------------------------------------------------------------------------
root_a="$check/root-a"
new_root "$root_a"
prepare_root "$root_a"
export_source "$root_a/root/quillox"
if run_script "$root_a" root play-as-root ./scripts/play.sh --to 3; then
  check_video "$root_a" /root/quillox/build/quillox.mp4 "play.sh as root"
else
  tail -30 "$check/play-as-root.log"; fail "./scripts/play.sh --to 3 as root failed (log: $check/play-as-root.log)"
fi
only_groups "$root_a" "play.sh as root" play capture
lap "root A: play.sh --to 3 as root"
if run_script "$root_a" root windows ./scripts/windows.sh; then
  [ -s "$root_a/root/quillox/build-windows/quillox.exe" ] || fail "windows.sh made no build-windows/quillox.exe"
else
  tail -30 "$check/windows.log"; fail "./scripts/windows.sh failed (log: $check/windows.log)"
fi
only_groups "$root_a" "windows.sh" play capture windows
lap "root A: windows.sh"
rm -rf "$root_a"

# ---- root B: a plain user with sudo, GoogleTest there -------------------------------------------
root_b="$check/root-b"
new_root "$root_b"
prepare_root "$root_b"
preinstalled="ccache sudo googletest libgtest-dev"
apt_in_root "$root_b" $preinstalled
echo "viewer ALL=(ALL) NOPASSWD: ALL" >"$root_b/etc/sudoers.d/viewer"
chmod 440 "$root_b/etc/sudoers.d/viewer"
export_source "$root_b/home/viewer/quillox"
in_root "$root_b" chown -R viewer:viewer /home/viewer/quillox
if run_script "$root_b" viewer web-as-user ./scripts/web.sh --no-serve; then
  for file in index.html quillox.js quillox.wasm manifest.json; do
    [ -s "$root_b/home/viewer/quillox/build-web/site/$file" ] || fail "web.sh made no build-web/site/$file"
  done
else
  tail -30 "$check/web-as-user.log"; fail "./scripts/web.sh --no-serve as a plain user failed (log: $check/web-as-user.log)"
fi
only_groups "$root_b" "web.sh as a plain user" play web
lap "root B: web.sh --no-serve as a plain user with sudo"
if run_script "$root_b" viewer play-as-user ./scripts/play.sh --to 3; then
  check_video "$root_b" /home/viewer/quillox/build/quillox.mp4 "play.sh as a plain user"
  grep -q "^-- Tests: .* left out" "$check/play-as-user.log" ||
    fail "play.sh with GoogleTest there said nothing of the tests it left out (log: $check/play-as-user.log)"
else
  tail -30 "$check/play-as-user.log"; fail "./scripts/play.sh --to 3 as a plain user failed (log: $check/play-as-user.log)"
fi
only_groups "$root_b" "play.sh as a plain user" play web capture
lap "root B: play.sh --to 3 as a plain user with sudo, GoogleTest there"
rm -rf "$root_b"

echo "set-up check: $(($(date +%s) - started)) s in all"
if [ "$failures" -gt 0 ]; then
  echo "set-up check: $failures failure(s)" >&2
  exit 1
fi
echo "set-up check: ok"
