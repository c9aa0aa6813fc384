#!/usr/bin/env bash
# Makes a fresh Debian 13 ("trixie") root with debootstrap from Debian's packages, copies this
# checkout into it and runs the README's two commands there as a new user would: ./play (from
# the bare root, so it shows what the game alone installs), then ./run-tests (the quick tier),
# then the package tier (lintian, apt-get install, play, purge) and the game started under Xvfb.
#
#   tools/trixie-check.sh [FOLDER]    the root goes to FOLDER (build-trixie/ by default): a new or
#                                     empty folder, or one this script made (it marks it so)
#   TRIXIE_KEEP=1                     reuse an existing root instead of starting afresh
#   TRIXIE_TESTS="-L unit"            arguments for ./run-tests inside the root
#
# Needs root, debootstrap and debian-archive-keyring (for trixie's key). Prints the time of each
# step; the status is the tests' status.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
target="$(realpath -m "${1:-$root/build-trixie}")"
mirror="${TRIXIE_MIRROR:-http://deb.debian.org/debian}"

if [ "$(id -u)" -ne 0 ]; then
  echo "tools/trixie-check.sh makes a chroot: run it as root" >&2
  exit 1
fi
# The folder is emptied as root and gets /dev mounted into it: only ever one this script made.
marker="$target/.tiltshot-trixie-root"
if [ -e "$target" ] && [ ! -f "$marker" ] && [ -n "$(ls -A "$target" 2>/dev/null || echo unreadable)" ]; then
  echo "tools/trixie-check.sh: $target was not made by this script (it has no .tiltshot-trixie-root); give a new or empty folder" >&2
  exit 1
fi
missing=()
command -v debootstrap >/dev/null || missing+=(debootstrap)
[ -e /usr/share/keyrings/debian-archive-trixie-stable.gpg ] || missing+=(debian-archive-keyring)
if [ ${#missing[@]} -gt 0 ]; then
  apt-get -o DPkg::Lock::Timeout=900 update -q
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -q "${missing[@]}"
fi

# Unmounts what this run mounted, innermost first, whatever way the run ends.
unmountAll() {
  local point
  for point in "$target/dev/pts" "$target/dev/shm" "$target/dev" "$target/sys" "$target/proc"; do
    mountpoint -q "$point" && umount -l "$point" || true
  done
}
trap unmountAll EXIT

steps=()
# Runs one timed step: its name, then the command.
step() {
  local name="$1" start=$SECONDS status=0
  shift
  echo "=== trixie: $name"
  "$@" || status=$?
  steps+=("$(printf '%-32s %6ss  status %s' "$name" $((SECONDS - start)) "$status")")
  return "$status"
}

if [ "${TRIXIE_KEEP:-0}" != 1 ] || [ ! -x "$target/usr/bin/apt-get" ]; then
  unmountAll
  # Never into a file system mounted inside it, should an unmount have failed.
  rm -rf --one-file-system "$target"
  mkdir -p "$target"
  touch "$marker"
  step "debootstrap (minbase)" debootstrap --variant=minbase \
    --keyring=/usr/share/keyrings/debian-archive-trixie-stable.gpg trixie "$target" "$mirror"
fi

mount -t proc proc "$target/proc"
mount -t sysfs sys "$target/sys"
mount --bind /dev "$target/dev"
mount --bind /dev/pts "$target/dev/pts"
mountpoint -q /dev/shm && mount --bind /dev/shm "$target/dev/shm"
cp /etc/resolv.conf "$target/etc/resolv.conf"

# The checkout as git sees it (tracked and new files, nothing ignored), so no build tree of this
# machine leaks into the root.
rm -rf --one-file-system "$target/src/tiltshot"
mkdir -p "$target/src/tiltshot"
(cd "$root" && git ls-files -z --cached --others --exclude-standard |
  xargs -0 sh -c 'for name do if [ -e "$name" ]; then printf "%s\0" "$name"; fi; done' sh |
  tar --null -T - -cf -) | tar -C "$target/src/tiltshot" -xf -

inRoot() { chroot "$target" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin \
  LANG=C.UTF-8 CI="${CI:-}" /bin/bash -c "cd /src/tiltshot && $1"; }

# With no display the game stops at its window, which is as far as a root without X can go;
# -version shows the binary runs on the root's libraries.
status=0
step "./play -version (game set-up)" inRoot './play -version' || status=1
step "./run-tests ${TRIXIE_TESTS:-}" inRoot "./run-tests ${TRIXIE_TESTS:-}" || status=1
# The package built here: lintian, then installed with apt-get, played and purged.
step "./run-tests -L package" inRoot "./run-tests -L package" || status=1
# The game's start-up on the root's own SDL 1.2, in a virtual X server: still running after 5 s.
step "./play under Xvfb, 5 s" inRoot \
  'xvfb-run -a -s "-screen 0 1280x1024x24" timeout 5 ./play -window; test $? = 124' || status=1

echo
echo "Trixie steps:"
printf '  %s\n' "${steps[@]}"
exit "$status"
