#!/usr/bin/env bash
# CI's Debian 13 step (a tier of ./run-tests --all): a fresh Debian 13 ("trixie") root made with
# debootstrap, holding only the game's, the browser build's, the unit tier's and the world table
# server's packages. There the game is set up and built as `./play` does it, then the tests and the
# server are built and the unit and display tiers run, then the server tier over SQLite (Debian 13's
# cpp-httplib is not Debian 12's), then the browser build and its node tests (web.unit,
# web.replays). Chromium's pages, the package, the server over PostgreSQL and the long runs stay
# with the host's tiers.
#
#   tools/trixie-ci.sh [LOGS]   LOGS/trixie-unit.log, trixie-server.log and trixie-web.log get
#                               CTest's output
#                               (LOGS is the root's folder with -logs added by default)
#   TRIXIE_ROOT=FOLDER          where the root goes (/var/tmp/tiltshot-trixie-ci-<checkout's digest>)
#   TRIXIE_CACHE=FOLDER         downloaded packages kept for the next run (/var/cache/tiltshot-trixie)
#   TRIXIE_MIRROR=URL           Debian's archive (http://deb.debian.org/debian)
#
# Needs root. The root is removed when every step passed and kept for a look when one failed.
# Prints the time of each step; the status is non-zero if any failed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
digest="$(printf '%s' "$root" | sha256sum | cut -c1-12)"
target="$(realpath -m "${TRIXIE_ROOT:-/var/tmp/tiltshot-trixie-ci-$digest}")"
mirror="${TRIXIE_MIRROR:-http://deb.debian.org/debian}"
cache="${TRIXIE_CACHE:-/var/cache/tiltshot-trixie}"
logs="$(realpath -m "${1:-$target-logs}")"
tool=tools/trixie-ci.sh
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

# Runs a command inside the root in a network namespace of its own: the root's X server must not
# meet the host's (their abstract sockets would clash) and the tests need no network.
runIsolated() { target="$target" unshare --net bash -c "$(declare -f trixieRun); trixieRun \"\$1\"" bash "$1"; }

# Runs a CTest command inside the root, its output kept in LOGS/NAME.log.
runTests() {
  local name="$1" isolated="$2" command="$3" status
  if [ "$isolated" = isolated ]; then
    runIsolated "$command" 2>&1 | tee "$logs/$name.log"
  else
    trixieRun "$command" 2>&1 | tee "$logs/$name.log"
  fi
  status=${PIPESTATUS[0]}
  # Logs written as root into a user's checkout stay that user's.
  chown --reference="$logs" "$logs/$name.log" 2>/dev/null || true
  return "$status"
}

ctest=(ctest --output-on-failure --timeout 900 --no-tests=error)
status=0
trixieStep "debootstrap (minbase)" trixieMake --cache-dir="$cache/debootstrap" ||
  { echo "$tool: debootstrap from $mirror failed" >&2; exit 1; }
configureRoot
trixieMount
trixieCopyCheckout
lendPackages
trixieStep "./play -version (game packages, native build)" trixieRun './play -version' || status=1
trixieStep "packages: browser build, unit and server tiers" trixieRun 'tools/setup.sh web unit server-tests' ||
  status=1
keepPackages
if [ "$status" = 0 ]; then
  trixieStep "tests built (no benchmarks)" trixieRun 'cmake -S . -B build -DCMAKE_BUILD_TYPE=Release \
    -DTILTSHOT_TESTS=ON -DTILTSHOT_BENCH=OFF >/dev/null && cmake --build build -j"$(nproc)"' || status=1
fi
if [ "$status" = 0 ]; then
  trixieStep "unit and display tiers" runTests trixie-unit isolated "cd build &&
    xvfb-run -a -s '-screen 0 1280x1024x24 -noreset' ${ctest[*]} -j\"\$(nproc)\" -L '^(unit|display)\$'" ||
    status=1
  # On loopback ports of its own choosing, so in the host's network namespace: a new one has no
  # loopback up.
  trixieStep "server tier over SQLite" runTests trixie-server shared "cd build &&
    ${ctest[*]} -j\"\$(nproc)\" -L '^server\$' -E postgresql" || status=1
  # Built before its tests, so that their time limits are the tests' alone.
  if trixieStep "browser build" trixieRun 'tools/build-web.sh unit_tests replay_check'; then
    trixieStep "browser build's node tests" runTests trixie-web shared \
      "cd build && ${ctest[*]} -R '^web\\.(unit|replays)\$'" || status=1
  else
    status=1
  fi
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
