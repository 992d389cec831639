#!/bin/sh
# Writes a manual page whose synopsis is the program's own --help output, taken at build time.
#
#   packaging/make_manpage.sh PROGRAM SECTION VERSION BODY.in > PAGE
#
# BODY.in is the page without its header, with a line "@SYNOPSIS@" where the usage goes. The
# header's date comes from SOURCE_DATE_EPOCH (else now), so the page is the same bytes on every
# build of one commit.
set -eu
[ $# -eq 4 ] || { echo "usage: make_manpage.sh PROGRAM SECTION VERSION BODY.in" >&2; exit 2; }
program="$1"
section="$2"
version="$3"
body="$4"
name=$(basename "$program")
help=$("$program" --help)
[ -n "$help" ] || { echo "make_manpage.sh: $name --help printed nothing" >&2; exit 1; }
grep -qx '@SYNOPSIS@' "$body" || { echo "make_manpage.sh: $body has no @SYNOPSIS@ line" >&2; exit 1; }
date=$(LC_ALL=C date -u -d "@${SOURCE_DATE_EPOCH:-$(date +%s)}" '+%B %Y')

# The usage lines, as roff: "usage: " dropped, backslashes and hyphens escaped, the program's name
# and every option in bold; kept line for line (no filling), as --help lays them out.
synopsis=$(printf '%s\n' "$help" | sed -E \
  -e 's/^usage: //' -e 's/^ {1,7}//' \
  -e 's/\\/\\e/g' \
  -e 's/-/\\-/g' \
  -e 's/(^|[[ |])((\\-){1,2}[A-Za-z0-9]+(\\-[A-Za-z0-9]+)*)/\1\\fB\2\\fR/g' \
  -e "s/(^| )($(printf '%s' "$name" | sed 's/-/\\\\-/g'))( |$)/\1\\\\fB\2\\\\fR\3/g" \
  -e 's/^\./\\\&./')

title=$(printf '%s' "$name" | tr '[:lower:]' '[:upper:]')
case "$section" in 6) manual="Games" ;; *) manual="User Commands" ;; esac
printf '.TH %s %s "%s" "%s %s" "%s"\n' "$title" "$section" "$date" "$name" "$version" "$manual"
while IFS= read -r line; do
  if [ "$line" = "@SYNOPSIS@" ]; then
    printf '.nf\n%s\n.fi\n' "$synopsis"
  else
    printf '%s\n' "$line"
  fi
done < "$body"
