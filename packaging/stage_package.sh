#!/bin/sh
# Lays out the Debian package's files from a build of packaging/build_native.sh, in DEST (the
# package's root, as debian/quillox): scripts/release.sh and debian/rules both stage through here.
#
#   packaging/stage_package.sh BUILD_DIR DEST
#
# Run from the top of the source tree. Every date is SOURCE_DATE_EPOCH, which must be the
# changelog's (dpkg-buildpackage and release.sh set it so). QUILLOX_SITE_URL is where the web
# site is served: the software-centre listing points at its screenshot.png.
#
# Laid out for Debian: the show and its inspector in /usr/bin, data in /usr/share/quillox (the
# program looks in ../share/quillox beside its own folder). The data generators (quillox-duck,
# quillox-icon) stay out: the package carries what they made.
set -eu
[ $# -eq 2 ] || { echo "usage: packaging/stage_package.sh BUILD_DIR DEST" >&2; exit 2; }
build="$1"
dest="$2"
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  echo "stage_package.sh: SOURCE_DATE_EPOCH is not set (the date of the changelog's top entry)" >&2
  exit 2
fi
site_url="${QUILLOX_SITE_URL:-https://quillox.invalid/}"
# The size the release draws the listing's screenshot at (release.sh reads it from the listing).
shot_width=1024
shot_height=768

version=$("$build/quillox" --version | sed -n 's/^quillox //p')
changelog_version=$(dpkg-parsechangelog -l debian/changelog -S Version)
if [ "$version" != "$changelog_version" ]; then
  echo "stage_package.sh: the program says $version, debian/changelog says $changelog_version; add a changelog entry" >&2
  exit 1
fi
release_date=$(date -u -d "@$SOURCE_DATE_EPOCH" +%F)

DESTDIR="$dest" cmake --install "$build" --prefix /usr >/dev/null
rm "$dest/usr/bin/quillox-duck" "$dest/usr/bin/quillox-icon"
doc="$dest/usr/share/doc/quillox"
mkdir -p "$dest/usr/share/man/man1" "$doc" "$dest/usr/share/metainfo" "$dest/usr/share/lintian/overrides"
for program in quillox quillox-3dsinfo; do
  packaging/make_manpage.sh "$build/$program" 1 "$version" "packaging/$program.1.in" |
    gzip -9n >"$dest/usr/share/man/man1/$program.1.gz"
done
cp debian/copyright "$doc/copyright"
gzip -9n <debian/changelog >"$doc/changelog.gz"
grep -v '^#' packaging/lintian-overrides >"$dest/usr/share/lintian/overrides/quillox"
# The listing's id is the desktop entry's name, as AppStream wants.
desktop=$(cd "$dest/usr/share/applications" && ls ./*.desktop)
desktop=${desktop#./}
sed -e "s#@VERSION@#$version#g" -e "s#@DATE@#$release_date#g" -e "s#@SITE_URL@#$site_url#g" \
    -e "s#@SHOT_WIDTH@#$shot_width#g" -e "s#@SHOT_HEIGHT@#$shot_height#g" \
    packaging/quillox.metainfo.xml.in >"$dest/usr/share/metainfo/${desktop%.desktop}.metainfo.xml"
