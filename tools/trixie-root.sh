# Sourced by tools/trixie-check.sh and tools/trixie-ci.sh: a Debian 13 ("trixie") root made with
# debootstrap, the checkout copied in, commands run inside. The caller sets `root` (the checkout),
# `target` (the root's folder) and `mirror`, and names itself in `tool` for messages; `checkout` is
# where the copy goes in the root (/src/tiltshot unless set).
#   trixieNeedsRoot; trixieCheckFolder; trixieHostTools; trap trixieUnmount EXIT
#   trixieMake [DEBOOTSTRAP OPTIONS...]; trixieRemove; trixieMount; trixieCopyCheckout; trixieRun 'COMMAND'
#   trixieStep NAME COMMAND...   (its time and status join trixieSteps)

trixieNeedsRoot() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "$tool makes a chroot: run it as root" >&2
    exit 1
  fi
}

# The folder is emptied as root and gets /dev mounted into it: only ever one these scripts made.
trixieCheckFolder() {
  marker="$target/.tiltshot-trixie-root"
  if [ -e "$target" ] && [ ! -f "$marker" ] && [ -n "$(ls -A "$target" 2>/dev/null || echo unreadable)" ]; then
    echo "$tool: $target was not made by this script (it has no .tiltshot-trixie-root); give a new or empty folder" >&2
    exit 1
  fi
}

trixieHostTools() {
  local missing=()
  command -v debootstrap >/dev/null || missing+=(debootstrap)
  command -v ip >/dev/null || missing+=(iproute2)
  [ -e /usr/share/keyrings/debian-archive-trixie-stable.gpg ] || missing+=(debian-archive-keyring)
  if [ ${#missing[@]} -gt 0 ]; then
    apt-get -o DPkg::Lock::Timeout=900 update -q
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -q "${missing[@]}"
  fi
}

# Mount points under the root, deepest first.
trixieMounts() {
  awk -v top="$target" '$5 == top || index($5, top "/") == 1 {print $5}' /proc/self/mountinfo | sort -r
}

# Unmounts what is mounted under the root, innermost first, whatever way the run ends.
trixieUnmount() {
  local point
  while IFS= read -r point; do
    [ -n "$point" ] && umount -l "$point" || true
  done < <(trixieMounts)
}

# Removes the root, unmounted first.
trixieRemove() {
  trixieUnmount
  # A bind mount on the same file system would pass --one-file-system: remove nothing still mounted.
  if [ -n "$(trixieMounts)" ]; then
    echo "$tool: could not unmount $(trixieMounts | tr '\n' ' '); not removing $target" >&2
    return 1
  fi
  rm -rf --one-file-system "$target"
}

# Empties the folder and bootstraps a minimal trixie into it.
trixieMake() {
  trixieRemove || return 1
  mkdir -p "$target"
  touch "$marker"
  debootstrap --variant=minbase --keyring=/usr/share/keyrings/debian-archive-trixie-stable.gpg \
    "$@" trixie "$target" "$mirror"
}

trixieMount() {
  mount -t proc proc "$target/proc"
  mount -t sysfs sys "$target/sys"
  mount --bind /dev "$target/dev"
  mount --bind /dev/pts "$target/dev/pts"
  if mountpoint -q /dev/shm; then mount --bind /dev/shm "$target/dev/shm"; fi
  cp /etc/resolv.conf "$target/etc/resolv.conf"
}

# The checkout as git sees it (tracked and new files, nothing ignored), so no build tree of this
# machine leaks into the root.
trixieCopyCheckout() {
  rm -rf --one-file-system "$target${checkout:-/src/tiltshot}"
  mkdir -p "$target${checkout:-/src/tiltshot}"
  (cd "$root" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 sh -c 'for name do if [ -e "$name" ]; then printf "%s\0" "$name"; fi; done' sh |
    tar --null -T - -cf -) | tar -C "$target${checkout:-/src/tiltshot}" --no-same-owner -xf -
}

# Runs a command in the checkout inside the root, with a clean environment.
trixieRun() {
  chroot "$target" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 CI="${CI:-}" /bin/bash -c "cd ${checkout:-/src/tiltshot} && $1"
}

trixieSteps=()
# Runs one timed step: its name, then the command.
trixieStep() {
  local name="$1" start=$SECONDS status=0
  shift
  echo "=== trixie: $name"
  "$@" || status=$?
  trixieSteps+=("$(printf '%-44s %6ss  status %s' "$name" $((SECONDS - start)) "$status")")
  return "$status"
}
