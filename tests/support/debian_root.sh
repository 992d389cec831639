# debian_root.sh - sourced by the checks that run the project in a clean Debian root (the release
# check, the set-up check). Needs root: chroot, mounts and mmdebstrap.
#
# The caller sets cache (kept between runs: the root's base and every package it downloads) and
# check (where logs go), and defines fatal(). Then:
#   debian_root_base               makes "$base", a tar of a minimal root of this machine's Debian
#                                  release from its own package sources; again when the sources
#                                  change or it is a week old
#   new_root DIR                   unpacks the base into DIR, with a plain user "viewer"
#   in_root DIR COMMAND...         runs COMMAND as root inside DIR
#   as_viewer DIR 'COMMAND'        runs a shell command line as viewer in /home/viewer
#   apt_in_root DIR PACKAGE...     installs packages there (no recommends), log in $check/apt.log

debian_root_base() {
  . /etc/os-release
  suite="$VERSION_CODENAME"
  sources=""
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -s "$file" ] && sources="$sources $file"
  done
  [ -n "$sources" ] || fatal "this machine has no apt sources to make a clean root from"
  mkdir -p "$cache/archives/partial"
  base="$cache/$suite-minbase.tar"
  # shellcheck disable=SC2086
  key=$(printf '%s minbase\n' "$suite" | cat - $sources | sha256sum | cut -c1-16)
  # Two checks may want the base at once: one makes it, the other waits for it.
  exec 9>"$cache/base.lock"
  flock 9
  if [ ! -f "$base" ] || [ "$(cat "$base.key" 2>/dev/null)" != "$key" ] ||
     [ -n "$(find "$base" -mtime +7)" ]; then
    echo "clean root: making a clean $suite root from$sources (once a week; minutes)"
    rm -rf "$base" "$base.key" "$base.new"
    # shellcheck disable=SC2086
    mmdebstrap --quiet --format=tar --variant=minbase --skip=cleanup/apt/lists "$suite" "$base.new" $sources ||
      fatal "mmdebstrap could not make a $suite root"
    mv "$base.new" "$base"
    echo "$key" >"$base.key"
  fi
  flock -u 9
}

# Runs a command as root inside ROOT, with /proc, /dev and the package cache mounted in a mount
# namespace of its own: the mounts end with the command, so nothing is left mounted when the
# root is deleted.
in_root() {
  target="$1"
  shift
  unshare --mount --propagation private sh -euc '
    target="$1"; cache="$2"; shift 2
    mount -t proc proc "$target/proc"
    mount --rbind /dev "$target/dev"
    mount --bind "$cache" "$target/var/cache/apt/archives"
    exec chroot "$target" "$@"' in_root "$target" "$cache/archives" "$@"
}
new_root() {
  mkdir "$1"
  tar -C "$1" -xf "$base"
  cp /etc/resolv.conf "$1/etc/resolv.conf"
  in_root "$1" useradd --create-home viewer
}
as_viewer() {
  target="$1"
  shift
  in_root "$target" runuser -u viewer -- env -i HOME=/home/viewer sh -lc "cd && $*"
}
apt_in_root() {
  target="$1"
  shift
  in_root "$target" env DEBIAN_FRONTEND=noninteractive apt-get install --yes --quiet --no-install-recommends "$@" \
    >>"$check/apt.log" 2>&1 || { tail -20 "$check/apt.log"; fatal "apt-get install $* failed in the clean root"; }
}
