#!/bin/sh
# Builds a release of this source tree (a checkout or an unpacked source tarball) into dist/: what
# a viewer downloads.
#
#   scripts/release.sh [--with-video] [--out DIR] [--work DIR] [--site-url URL] [--incremental]
#
#   quillox_VERSION_ARCH.deb               the Debian package (ARCH: dpkg's, as amd64)
#   quillox-VERSION-linux-MACHINE.tar.gz   the program and its data in one folder (MACHINE: uname -m)
#   quillox-VERSION-web.zip                the web site, precompressed, with HOSTING.txt
#   quillox-VERSION-windows-x86_64.zip     the Windows program (64-bit) with its data, README.txt
#   quillox-VERSION-windows-i686.zip       and file_id.diz; the same for 32-bit Windows
#   quillox-VERSION.mp4                    the whole show (--with-video only)
#   SHA256SUMS
#
# Everything is built afresh in the work folder (build-release/ unless --work says otherwise):
# the native program, its data, the web version and the Windows programs. --site-url is where
# the web site will be served; the software-centre listing points at its screenshot.png
# (default: QUILLOX_SITE_URL, else a placeholder address). --incremental keeps the work folder's build trees and rebuilds
# only what changed: quicker while working on the packaging, but not a release from clean.
# tests/release/check.sh checks what this makes.
#
# It changes nothing on the machine: the tools it needs are checked first, and when some are
# missing it names their packages and the command that installs them, and stops (exit 2).
#
# Reproducible: two runs on one source tree give the same bytes, whatever the path, user, umask,
# locale, time zone and clock. Every date is the changelog's (SOURCE_DATE_EPOCH, the one date that
# dpkg-buildpackage uses too), archive members are sorted, owned by root and normalised in mode
# and time, compressors store no names or times, and compiler paths are mapped away. No .git is
# needed: an exported source tree builds the same release.
set -eu

usage() { echo "usage: scripts/release.sh [--with-video] [--out DIR] [--work DIR] [--site-url URL] [--incremental]" >&2; exit 2; }
absolute() { case "$1" in /*) printf '%s' "$1" ;; *) printf '%s/%s' "$PWD" "$1" ;; esac; }
started=$(date +%s)
step() { echo "release: [$(($(date +%s) - started)) s] $*"; }

root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/dist"
work="$root/build-release"
with_video=0
incremental=0
site_url="${QUILLOX_SITE_URL:-https://quillox.invalid/}"
while [ $# -gt 0 ]; do
  case "$1" in
    --with-video) with_video=1 ;;
    --incremental) incremental=1 ;;
    --out) shift; [ $# -gt 0 ] || usage; out=$(absolute "$1") ;;
    --work) shift; [ $# -gt 0 ] || usage; work=$(absolute "$1") ;;
    --site-url) shift; [ $# -gt 0 ] || usage; site_url="$1" ;;
    *) usage ;;
  esac
  shift
done
case "$site_url" in
  *[\#\&\\\ ]*) echo "release: --site-url: no spaces, #, & or backslashes please" >&2; exit 2 ;;
  http://*/|https://*/) ;;
  *) echo "release: --site-url must be an http(s) address ending in /" >&2; exit 2 ;;
esac
cd "$root"

# The video is recorded with ffmpeg (the capture group): asked for, it is checked here with the
# rest, not found missing after every build.
groups="release"
[ "$with_video" -eq 0 ] || groups="release capture"
# shellcheck disable=SC2086
missing=$(./scripts/install-deps.sh --missing $groups)
if [ -n "$missing" ]; then
  echo "release: these packages are missing:" $missing >&2
  echo "release: install them with: ./scripts/install-deps.sh $groups" >&2
  exit 2
fi

# ---- one time, one locale, one umask for everything below ---------------------------------------
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l debian/changelog -STimestamp)
export SOURCE_DATE_EPOCH
export TZ=UTC LC_ALL=C.UTF-8
umask 022
if [ -d .git ] || [ -f .git ]; then
  if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    echo "release: warning: the tree has uncommitted changes; this release is not the commit $(git rev-parse --short HEAD)" >&2
  fi
fi
# The package's architecture is dpkg's name for this machine, the tarball's the kernel's.
arch=$(dpkg --print-architecture)
machine=$(uname -m)
jobs=$(nproc)
native="$work/native"
web="$work/web"
# The work folder is emptied: only one this script made (it leaves a mark), or a new one.
if [ -d "$work" ] && [ -n "$(ls -A "$work")" ] && [ ! -f "$work/.quillox-release" ]; then
  echo "release: $work is not empty and not a release work folder; choose another --work" >&2
  exit 2
fi
[ "$incremental" -eq 1 ] || rm -rf "$work"
rm -rf "$work/package" "$work/tar" "$work/zip" "$work/dist"
mkdir -p "$work"
touch "$work/.quillox-release"

# ---- the native program and its data ------------------------------------------------------------
# A compiler cache changes no byte of the output; it only spares work on a machine that has one
# (CCACHE_DISABLE=1 turns it off, as the release check's second build does).
launcher=""
if command -v ccache >/dev/null 2>&1; then
  launcher="-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
fi
step "building the program and its data in $native"
# shellcheck disable=SC2086
packaging/build_native.sh "$native" $launcher
version=$("$native/quillox" --version | sed -n 's/^quillox //p')

# ---- the web version, from the native tree's data -----------------------------------------------
step "building the web version in $web"
NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
export NODE_PATH
emcmake cmake -S . -B "$web" -DCMAKE_BUILD_TYPE=Release -DQUILLOX_NATIVE_BUILD="$native" >/dev/null
cmake --build "$web" -j"$jobs" >"$work/web.log" 2>&1 || { tail -30 "$work/web.log"; exit 1; }

# Same modes, owner-independent, one time stamp: what every archive below is made from.
normalise() {
  find "$1" -type d -exec chmod 0755 {} +
  find "$1" -type f -perm /0111 -exec chmod 0755 {} +
  find "$1" -type f ! -perm /0111 -exec chmod 0644 {} +
  find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

# ---- the Debian package -------------------------------------------------------------------------
# Staged as debian/quillox/ of the source package's layout, by the script debian/rules uses too;
# then what debhelper would do: strip as dh_strip does, dependencies by dpkg-shlibdeps, the control
# file by dpkg-gencontrol from debian/control.
step "packaging quillox_${version}_$arch.deb"
package="$work/package"
deb="$package/debian/quillox"
QUILLOX_SITE_URL="$site_url" packaging/stage_package.sh "$native" "$deb"
strip --remove-section=.comment --remove-section=.note "$deb/usr/bin/quillox" "$deb/usr/bin/quillox-3dsinfo"
mkdir -p "$deb/DEBIAN"
normalise "$deb"
# dpkg-shlibdeps reads the binaries' package from the DEBIAN folder above them.
dpkg-shlibdeps -T"$package/substvars" -e"$deb/usr/bin/quillox" -e"$deb/usr/bin/quillox-3dsinfo"
grep -q '^shlibs:Depends=.' "$package/substvars" || { echo "release: dpkg-shlibdeps found no dependencies" >&2; exit 1; }
dpkg-gencontrol -pquillox -ldebian/changelog -T"$package/substvars" -P"$deb" -f"$package/files" -Vmisc:Depends=
(cd "$deb" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) >"$deb/DEBIAN/md5sums"
normalise "$deb/DEBIAN"
staged="$work/dist"
mkdir -p "$staged"
# One compressor thread: xz's threaded format depends on the thread count, hence on the machine.
dpkg-deb --root-owner-group --threads-max=1 -Zxz --build "$deb" "$staged/quillox_${version}_$arch.deb" >/dev/null

# The picture software centres show, also served with the site (the listing points there). A
# coarser step than the show's 60 frames per second draws the same scene for a fraction of the
# time.
step "drawing the screenshot"
shot_size=$(sed -n 's/.*<image type="source" width="\([0-9]*\)" height="\([0-9]*\)".*/\1x\2/p' "$deb"/usr/share/metainfo/*.metainfo.xml)
(cd "$native" && ./quillox --screenshot 70 "$work/screenshot.png" --size "$shot_size" --fps 15)

# ---- the tarball --------------------------------------------------------------------------------
# The package's files in a prefix of their own (bin/, share/), which the program finds its data
# from wherever the folder is; ./quillox at the top for convenience.
step "packing quillox-$version-linux-$machine.tar.gz"
name="quillox-$version-linux-$machine"
tree="$work/tar/$name"
mkdir -p "$tree/bin"
cp "$deb/usr/bin/quillox" "$deb/usr/bin/quillox-3dsinfo" "$tree/bin/"
cp -R "$deb/usr/share" "$tree/share"
rm -r "$tree/share/doc" "$tree/share/lintian"
cp debian/copyright "$tree/COPYRIGHT"
cp LICENSE "$tree/LICENSE"
cp README.md "$tree/README.md"
ln -s bin/quillox "$tree/quillox"
normalise "$work/tar"
tar --sort=name --format=gnu --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" \
  -C "$work/tar" -cf - "$name" | gzip -9n >"$staged/$name.tar.gz"

# ---- the web site -------------------------------------------------------------------------------
# site/ is what a host serves; beside each file over 1 KiB that compresses (not the Ogg music, not
# PNG) a .br and a .gz copy, kept only when smaller. Brotli's best level costs seconds per
# megabyte and gains next to nothing on the big photo-like pictures: level 9 for those.
step "packing quillox-$version-web.zip"
name="quillox-$version-web"
tree="$work/zip/$name"
mkdir -p "$tree"
cp -R "$web/site" "$tree/site"
cp "$work/screenshot.png" "$tree/site/screenshot.png"
cp packaging/HOSTING.txt "$tree/HOSTING.txt"
cp LICENSE "$tree/LICENSE"
find "$tree/site" -type f -size +1k ! -name '*.ogg' ! -name '*.png' ! -name '*.webp' | LC_ALL=C sort | while IFS= read -r file; do
  size=$(stat -c %s "$file")
  gzip -9n <"$file" >"$file.gz"
  if [ "$size" -gt 262144 ]; then quality=9; else quality=11; fi
  brotli -q "$quality" -c "$file" >"$file.br"
  for packed in "$file.gz" "$file.br"; do
    [ "$(stat -c %s "$packed")" -lt "$size" ] || rm "$packed"
  done
done
normalise "$work/zip"
(cd "$work/zip" && find "$name" | LC_ALL=C sort | zip -X -9 -q -@ "$staged/$name.zip")

# ---- the Windows programs -----------------------------------------------------------------------
# One static .exe per architecture (x86_64; i686 for 32-bit Windows), built with MinGW-w64 from the
# native tree's data, in a folder with its datas/, a README.txt and a file_id.diz as scene releases
# carry, CRLF line ends for Windows' own editors. The linker writes no time stamp and the .exe is
# stripped (no debugging data, so no build paths): two builds give the same bytes. The same
# compiler flags as the tests' Windows builds, so a compiler cache serves both.
for arch in x86_64 i686; do
  step "packing quillox-$version-windows-$arch.zip"
  windows="$work/windows-$arch"
  cmake -S . -B "$windows" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-$arch.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DQUILLOX_NATIVE_BUILD="$native" $launcher >/dev/null
  cmake --build "$windows" -j"$jobs" >"$work/windows-$arch.log" 2>&1 || { tail -30 "$work/windows-$arch.log"; exit 1; }
  name="quillox-$version-windows-$arch"
  tree="$work/winzip/$name"
  rm -rf "$work/winzip" && mkdir -p "$tree/datas"
  "$arch-w64-mingw32-strip" -o "$tree/quillox.exe" "$windows/quillox.exe"
  cp "$windows/datas/vm2005-4.ogg" "$windows/datas/s.pak" "$windows/datas/duck.3ds" "$tree/datas/"
  for text in README.txt file_id.diz; do
    sed -e "s#@VERSION@#$version#g" -e 's/$/\r/' "packaging/windows/$text.in" >"$tree/$text"
  done
  sed -e 's/$/\r/' debian/copyright >"$tree/COPYRIGHT.txt"
  normalise "$work/winzip"
  (cd "$work/winzip" && find "$name" | LC_ALL=C sort | zip -X -9 -q -@ "$staged/$name.zip")
done

# ---- the video ----------------------------------------------------------------------------------
if [ "$with_video" -eq 1 ]; then
  step "capturing the whole show to quillox-$version.mp4 (this takes a while)"
  (cd "$native" && ./quillox --capture "$staged/quillox-$version.mp4")
fi

# ---- into place ---------------------------------------------------------------------------------
(cd "$staged" && find . -maxdepth 1 -type f ! -name SHA256SUMS -printf '%f\0' | LC_ALL=C sort -z | xargs -0 sha256sum >SHA256SUMS)
mkdir -p "$out"
rm -f "$out"/quillox_*_"$arch".deb "$out"/quillox-*-linux-"$machine".tar.gz "$out"/quillox-*-web.zip "$out"/quillox-*-windows-*.zip \
  "$out"/quillox-*.mp4 "$out/SHA256SUMS"
mv "$staged"/* "$out/"
step "done: $out"
(cd "$out" && ls -l --time-style=+ ./* | awk '{printf "  %10d  %s\n", $5, $NF}')
