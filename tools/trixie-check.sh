#!/usr/bin/env bash
# Makes a fresh Debian 13 ("trixie") root with debootstrap from Debian's packages, copies this
# checkout into it and runs the README's two commands there as a new user would: ./play (from
# the bare root, so it shows what the game alone installs), then ./play --web (the page and its
# world table, checked with tools/check-world-table.sh), then ./run-tests (the quick tier, the
# server's over both stores among them), then the package tier (lintian, apt-get install, play,
# purge) and the game started under Xvfb.
#
#   tools/trixie-check.sh [FOLDER]    the root goes to FOLDER (build-trixie/ by default): a new or
#                                     empty folder, or one this script made (it marks it so)
#   TRIXIE_KEEP=1                     reuse an existing root instead of starting afresh
#   TRIXIE_TESTS="-L unit"            arguments for ./run-tests inside the root
#   TRIXIE_WEB_PORT=8123              the port of ./play --web, on the host's 127.0.0.1 (the root
#                                     shares the host's network)
#
# Needs root, debootstrap and debian-archive-keyring (for trixie's key). Prints the time of each
# step; the status is the tests' status.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
target="$(realpath -m "${1:-$root/build-trixie}")"
mirror="${TRIXIE_MIRROR:-http://deb.debian.org/debian}"

tool=tools/trixie-check.sh
source "$root/tools/trixie-root.sh"
trixieNeedsRoot
trixieCheckFolder
trixieHostTools
webPid=""
# ./play --web in a process group of its own, so that it stops whole, even while still building.
stopWeb() {
  [ -n "$webPid" ] || return 0
  kill -TERM -- "-$webPid" 2>/dev/null
  wait "$webPid" 2>/dev/null
  webPid=""
}
trap 'stopWeb; trixieUnmount' EXIT

if [ "${TRIXIE_KEEP:-0}" != 1 ] || [ ! -x "$target/usr/bin/apt-get" ]; then
  trixieStep "debootstrap (minbase)" trixieMake
fi
trixieMount
trixieCopyCheckout

# With no display the game stops at its window, which is as far as a root without X can go;
# -version shows the binary runs on the root's libraries.
status=0
trixieStep "./play -version (game set-up)" trixieRun './play -version' || status=1

# ./play --web as a player starts it, until its server listens; then the table is checked from
# inside the root (curl and jq installed only then, so that ./play cannot lean on them) and stopped.
webPort="${TRIXIE_WEB_PORT:-8123}"
webLog="$target/tmp/play-web.log"
startWeb() {
  target="$target" setsid bash -c "$(declare -f trixieRun); trixieRun 'exec ./play --web $webPort'" \
    >"$webLog" 2>&1 </dev/null &
  webPid=$!
  local i
  for i in $(seq 1 3600); do
    grep -q "listening on 127.0.0.1:$webPort" "$webLog" && return 0
    kill -0 "$webPid" 2>/dev/null || break
    sleep 1
  done
  tail -n 30 "$webLog"
  return 1
}
checkWeb() {
  local checked=0
  trixieRun 'DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -q curl jq >/dev/null' &&
    trixieRun "tools/check-world-table.sh http://127.0.0.1:$webPort --empty" || checked=1
  stopWeb
  return "$checked"
}
if trixieStep "./play --web (packages, builds, serving)" startWeb; then
  trixieStep "world table checked, server stopped" checkWeb || status=1
else
  status=1
  stopWeb
fi
trixieStep "./run-tests ${TRIXIE_TESTS:-}" trixieRun "./run-tests ${TRIXIE_TESTS:-}" || status=1
# The package built here: lintian, then installed with apt-get, played and purged.
trixieStep "./run-tests -L package" trixieRun "./run-tests -L package" || status=1
# The game's start-up on the root's own SDL 1.2, in a virtual X server: still running after 5 s.
trixieStep "./play under Xvfb, 5 s" trixieRun \
  'xvfb-run -a -s "-screen 0 1280x1024x24" timeout 5 ./play -window; test $? = 124' || status=1

echo
echo "Trixie steps:"
printf '  %s\n' "${trixieSteps[@]}"
exit "$status"
