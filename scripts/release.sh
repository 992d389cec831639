#!/bin/sh
# Builds a release from this commit into dist/: what a viewer downloads.
#
#   scripts/release.sh [--with-video] [--out DIR] [--work DIR] [--site-url URL] [--incremental]
#
#   quillox_VERSION_amd64.deb              the Debian package
#   quillox-VERSION-linux-x86_64.tar.gz    the program and its data in one folder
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
# Reproducible: two runs on one commit give the same bytes. Every date is SOURCE_DATE_EPOCH (the
# last commit's time unless already set), archive members are sorted, owned by root and normalised
# in mode and time, compressors store no names or times, and compiler paths are mapped away.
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

./scripts/install-deps.sh

# ---- one time, one locale, one umask for everything below ---------------------------------------
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
fi
export SOURCE_DATE_EPOCH
export TZ=UTC LC_ALL=C.UTF-8
umask 022
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "release: warning: the tree has uncommitted changes; this release is not the commit $(git rev-parse --short HEAD)" >&2
fi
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
# Debian's hardening flags (what lintian looks for), without -g: the binaries are stripped anyway.
# -ffile-prefix-map (among them) keeps the source path out of the objects.
DEB_BUILD_MAINT_OPTIONS=hardening=+all
DEB_CFLAGS_MAINT_STRIP=-g
DEB_CXXFLAGS_MAINT_STRIP=-g
export DEB_BUILD_MAINT_OPTIONS DEB_CFLAGS_MAINT_STRIP DEB_CXXFLAGS_MAINT_STRIP
cppflags=$(dpkg-buildflags --get CPPFLAGS)
# A compiler cache changes no byte of the output; it only spares the second build of a check.
launcher=""
if command -v ccache >/dev/null 2>&1; then
  launcher="-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
fi
step "building the program and its data in $native"
cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=Release -DQUILLOX_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr $launcher \
  -DCMAKE_C_FLAGS="$cppflags $(dpkg-buildflags --get CFLAGS)" \
  -DCMAKE_CXX_FLAGS="$cppflags $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$native" -j"$jobs" >"$work/native.log" 2>&1 || { tail -30 "$work/native.log"; exit 1; }

version=$("$native/quillox" --version | sed -n 's/^quillox //p')
changelog_version=$(dpkg-parsechangelog -l packaging/changelog -S Version)
if [ "$version" != "$changelog_version" ]; then
  echo "release: the program says $version, packaging/changelog says $changelog_version; add a changelog entry" >&2
  exit 1
fi
release_date=$(date -u -d "$(dpkg-parsechangelog -l packaging/changelog -S Date)" +%F)

# ---- the web version, from the native tree's data -----------------------------------------------
step "building the web version in $web"
NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
export NODE_PATH
emcmake cmake -S . -B "$web" -DCMAKE_BUILD_TYPE=Release -DQUILLOX_NATIVE_BUILD="$native" >/dev/null
cmake --build "$web" -j"$jobs" >"$work/web.log" 2>&1 || { tail -30 "$work/web.log"; exit 1; }

# The picture software centres show, also served with the site (the listing points there). A
# coarser step than the show's 60 frames per second draws the same scene for a fraction of the
# time.
step "drawing the screenshot"
shot_width=1024
shot_height=768
(cd "$native" && ./quillox --screenshot 70 "$work/screenshot.png" --size ${shot_width}x$shot_height --fps 15)

# Same modes, owner-independent, one time stamp: what every archive below is made from.
normalise() {
  find "$1" -type d -exec chmod 0755 {} +
  find "$1" -type f -perm /0111 -exec chmod 0755 {} +
  find "$1" -type f ! -perm /0111 -exec chmod 0644 {} +
  find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

# ---- the Debian package -------------------------------------------------------------------------
# Laid out for Debian: the show and its inspector in /usr/games (a games-section package keeps
# its programs there), data in /usr/share/quillox (the program looks in ../share/quillox beside
# its own folder). The data generators (quillox-duck, quillox-icon) stay out: the package
# carries what they made.
step "packaging quillox_${version}_amd64.deb"
# Staged as debian/quillox/ of a package folder, where dpkg-shlibdeps expects it.
package="$work/package"
deb="$package/debian/quillox"
DESTDIR="$deb" cmake --install "$native" --prefix /usr >/dev/null
mkdir -p "$deb/usr/games"
mv "$deb/usr/bin/quillox" "$deb/usr/bin/quillox-3dsinfo" "$deb/usr/games/"
rm "$deb/usr/bin/quillox-duck" "$deb/usr/bin/quillox-icon"
rmdir "$deb/usr/bin"
strip --remove-section=.comment --remove-section=.note "$deb/usr/games/quillox" "$deb/usr/games/quillox-3dsinfo"

mkdir -p "$deb/usr/share/man/man6" "$deb/usr/share/man/man1" "$deb/usr/share/doc/quillox" "$deb/usr/share/metainfo" \
  "$deb/usr/share/lintian/overrides"
packaging/make_manpage.sh "$native/quillox" 6 "$version" packaging/quillox.6.in | gzip -9n >"$deb/usr/share/man/man6/quillox.6.gz"
packaging/make_manpage.sh "$native/quillox-3dsinfo" 1 "$version" packaging/quillox-3dsinfo.1.in |
  gzip -9n >"$deb/usr/share/man/man1/quillox-3dsinfo.1.gz"
cp packaging/copyright "$deb/usr/share/doc/quillox/copyright"
grep -v '^#' packaging/lintian-overrides >"$deb/usr/share/lintian/overrides/quillox"
gzip -9n <packaging/changelog >"$deb/usr/share/doc/quillox/changelog.gz"
metainfo_id=invalid.quillox.Quillox
sed -e "s#@VERSION@#$version#g" -e "s#@DATE@#$release_date#g" -e "s#@SITE_URL@#$site_url#g" \
    -e "s#@SHOT_WIDTH@#$shot_width#g" -e "s#@SHOT_HEIGHT@#$shot_height#g" \
    packaging/quillox.metainfo.xml.in >"$deb/usr/share/metainfo/$metainfo_id.metainfo.xml"

# Dependencies from the binaries themselves. dpkg-shlibdeps wants a debian/control to read, and
# the DEBIAN folder to know the package's root.
mkdir -p "$deb/DEBIAN"
printf 'Source: quillox\n\nPackage: quillox\nArchitecture: any\n' >"$package/debian/control"
depends=$(cd "$package" && dpkg-shlibdeps -O -edebian/quillox/usr/games/quillox -edebian/quillox/usr/games/quillox-3dsinfo |
  sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "release: dpkg-shlibdeps found no dependencies" >&2; exit 1; }
# NOTE: two libraries no binary names, so dpkg-shlibdeps cannot see them: SDL loads them when it
# makes the OpenGL context, libGL for a window under X11 and libEGL under Wayland and for its
# offscreen driver (--screenshot, --capture, --benchmark).
depends="$depends, libgl1, libegl1"

normalise "$deb"
installed_size=$(du -sk --apparent-size "$deb/usr" | cut -f1)
sed -e "s#@VERSION@#$version#" -e "s#@DEPENDS@#$depends#" -e "s#@INSTALLED_SIZE@#$installed_size#" \
  packaging/control.in >"$deb/DEBIAN/control"
(cd "$deb" && find usr -type f | LC_ALL=C sort | xargs md5sum) >"$deb/DEBIAN/md5sums"
normalise "$deb/DEBIAN"
staged="$work/dist"
mkdir -p "$staged"
# One compressor thread: xz's threaded format depends on the thread count, hence on the machine.
dpkg-deb --root-owner-group --threads-max=1 -Zxz --build "$deb" "$staged/quillox_${version}_amd64.deb" >/dev/null

# ---- the tarball --------------------------------------------------------------------------------
# The package's files in a prefix of their own (bin/, share/), which the program finds its data
# from wherever the folder is; ./quillox at the top for convenience.
step "packing quillox-$version-linux-x86_64.tar.gz"
name="quillox-$version-linux-x86_64"
tree="$work/tar/$name"
mkdir -p "$tree/bin"
cp "$deb/usr/games/quillox" "$deb/usr/games/quillox-3dsinfo" "$tree/bin/"
cp -R "$deb/usr/share" "$tree/share"
rm -r "$tree/share/doc" "$tree/share/lintian"
cp packaging/copyright "$tree/COPYRIGHT"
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
find "$tree/site" -type f -size +1k ! -name '*.ogg' ! -name '*.png' | LC_ALL=C sort | while IFS= read -r file; do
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
  sed -e 's/$/\r/' packaging/copyright >"$tree/COPYRIGHT.txt"
  normalise "$work/winzip"
  (cd "$work/winzip" && find "$name" | LC_ALL=C sort | zip -X -9 -q -@ "$staged/$name.zip")
done

# ---- the video ----------------------------------------------------------------------------------
if [ "$with_video" -eq 1 ]; then
  step "capturing the whole show to quillox-$version.mp4 (this takes a while)"
  (cd "$native" && ./quillox --capture "$staged/quillox-$version.mp4")
fi

# ---- into place ---------------------------------------------------------------------------------
(cd "$staged" && find . -maxdepth 1 -type f ! -name SHA256SUMS -printf '%f\n' | LC_ALL=C sort | xargs sha256sum >SHA256SUMS)
mkdir -p "$out"
rm -f "$out"/quillox_*_amd64.deb "$out"/quillox-*-linux-x86_64.tar.gz "$out"/quillox-*-web.zip "$out"/quillox-*-windows-*.zip \
  "$out"/quillox-*.mp4 "$out/SHA256SUMS"
mv "$staged"/* "$out/"
step "done: $out"
(cd "$out" && ls -l --time-style=+ ./* | awk '{printf "  %10d  %s\n", $5, $NF}')
