#!/usr/bin/env bash
# CI's Debian 13 step (a tier of ./run-tests --all): a fresh Debian 13 ("trixie") root made with
# debootstrap, the checkout copied into root's home there (which no other user may enter, as a new
# user's first checkout would be), and the README's two commands run in it: `./play -version` (the
# game's packages and native build), then `./run-tests`, every tier of the everyday run (the
# sanitized, unit, display, end-to-end, install, browser and server tiers, the last over SQLite and
# PostgreSQL). The long tiers stay with the host's.
#
#   tools/trixie-ci.sh [LOGS]   LOGS/trixie-TIER.log get each tier's CTest output, trixie-run.txt
#                               all of ./run-tests' (LOGS is the root's folder with -logs added
#                               by default)
#   TRIXIE_ROOT=FOLDER          where the root goes (/var/tmp/tiltshot-trixie-ci-<checkout's digest>)
#   TRIXIE_CACHE=FOLDER         downloaded packages kept for the next run (/var/cache/tiltshot-trixie)
#   TRIXIE_MIRROR=URL           Debian's archive (http://deb.debian.org/debian)
#
# Needs root, and npm for the browser tests' driver (fetched on the host: the root's runs have no
# network). The root is removed when every step passed and kept for a look when one failed.
# Prints the time of each step; the status is non-zero if any failed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
digest="$(printf '%s' "$root" | sha256sum | cut -c1-12)"
target="$(realpath -m "${TRIXIE_ROOT:-/var/tmp/tiltshot-trixie-ci-$digest}")"
mirror="${TRIXIE_MIRROR:-http://deb.debian.org/debian}"
cache="${TRIXIE_CACHE:-/var/cache/tiltshot-trixie}"
logs="$(realpath -m "${1:-$target-logs}")"
tool=tools/trixie-ci.sh
# Root's home: the harder place for the tests that run as another user.
checkout=/root/tiltshot
source "$root/tools/trixie-root.sh"
trixieNeedsRoot
trixieCheckFolder
trixieHostTools
trap trixieUnmount EXIT
mkdir -p "$logs" "$cache/debootstrap" "$cache/apt"

# CI must not pass for want of the archive: say so, and fail.
if ! wget -q -T 60 -t 3 -O /dev/null "$mirror/dists/trixie/InRelease"; then
  echo "$tool: Debian's archive $mirror cannot be reached; the Debian 13 step cannot run" >&2
  exit 1
fi

# A root thrown away after the run: dpkg need not sync every file nor unpack documentation, and
# apt keeps what it downloads so that the next run need not.
configureRoot() {
  printf '%s\n' force-unsafe-io path-exclude=/usr/share/doc/* path-exclude=/usr/share/man/* \
    path-exclude=/usr/share/info/* >"$target/etc/dpkg/dpkg.cfg.d/tiltshot-ci"
  printf '%s\n' 'Binary::apt-get::APT::Keep-Downloaded-Packages "true";' 'Acquire::Languages "none";' \
    >"$target/etc/apt/apt.conf.d/90tiltshot-ci"
}

# The packages a former run downloaded, given to apt (linked where the file system allows).
lendPackages() {
  local deb
  for deb in "$cache/apt"/*.deb; do
    [ -e "$deb" ] || continue
    ln -f "$deb" "$target/var/cache/apt/archives/" 2>/dev/null || cp "$deb" "$target/var/cache/apt/archives/"
  done
}

# The cache keeps what this run used, and only that, so it does not grow with each new version.
keepPackages() {
  local deb
  for deb in "$cache/apt"/*.deb; do
    [ -e "$deb" ] && [ ! -e "$target/var/cache/apt/archives/$(basename "$deb")" ] && rm -f "$deb"
  done
  for deb in "$target/var/cache/apt/archives"/*.deb; do
    [ -e "$deb" ] || continue
    [ -e "$cache/apt/$(basename "$deb")" ] || ln -f "$deb" "$cache/apt/" 2>/dev/null || cp "$deb" "$cache/apt/"
  done
}

# Runs a command inside the root in a network namespace of its own: the root's X servers must not
# meet the host's (their abstract sockets would clash), and the tests need only loopback. A link
# that leads nowhere (a veth pair whose both ends stay inside, an address from the documentation
# range) lets Chromium count itself online, as the page's world table tests need.
runIsolated() {
  target="$target" checkout="$checkout" unshare --net bash -c \
    "ip link set lo up && ip link add nowhere0 type veth peer name nowhere1 && ip link set nowhere1 up &&
     ip link set nowhere0 up && ip addr add 192.0.2.1/32 dev nowhere0 &&
     $(declare -f trixieRun); trixieRun \"\$1\"" bash "$1"
}

# The browser tests' driver, installed with npm from the lock file on the host and copied into the
# root's checkout, where tests/web/run.sh finds it installed.
lendBrowserDriver() {
  local work status=0
  work="$(mktemp -d)"
  cp "$root/tests/web/package.json" "$root/tests/web/package-lock.json" "$work/"
  (cd "$work" && npm ci --no-audit --no-fund --loglevel=error && cp package-lock.json node_modules/.lock-installed) &&
    rm -rf "$target$checkout/tests/web/node_modules" &&
    cp -r "$work/node_modules" "$target$checkout/tests/web/" || status=1
  rm -rf "$work"
  return "$status"
}

# ./run-tests in the root; its tiers' CTest logs join LOGS as trixie-TIER.log.
runTests() {
  local status log
  runIsolated './run-tests' 2>&1 | tee "$logs/trixie-run.txt"
  status=${PIPESTATUS[0]}
  rm -f "$logs"/trixie-*.log
  for log in "$target$checkout"/build/test-logs/*.log; do
    [ -e "$log" ] && cp "$log" "$logs/trixie-$(basename "$log")"
  done
  # Logs written as root into a user's checkout stay that user's.
  chown --reference="$logs" "$logs"/trixie-* 2>/dev/null || true
  return "$status"
}

status=0
trixieStep "debootstrap (minbase)" trixieMake --cache-dir="$cache/debootstrap" ||
  { echo "$tool: debootstrap from $mirror failed" >&2; exit 1; }
configureRoot
trixieMount
trixieCopyCheckout
lendPackages
trixieStep "./play -version (game packages, native build)" trixieRun './play -version' || status=1
trixieStep "packages: everything ./run-tests needs" trixieRun 'tools/setup.sh tests' || status=1
keepPackages
trixieStep "browser tests' driver (npm, on the host)" lendBrowserDriver || status=1
if [ "$status" = 0 ]; then
  trixieStep "./run-tests" runTests || status=1
fi

if [ "$status" = 0 ]; then
  trixieRemove
else
  trixieUnmount
  echo "$tool: the root is kept in $target for a look"
fi
echo
echo "Debian 13 steps:"
printf '  %s\n' "${trixieSteps[@]}"
exit "$status"
