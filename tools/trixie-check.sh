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

tool=tools/trixie-check.sh
source "$root/tools/trixie-root.sh"
trixieNeedsRoot
trixieCheckFolder
trixieHostTools
trap trixieUnmount EXIT

if [ "${TRIXIE_KEEP:-0}" != 1 ] || [ ! -x "$target/usr/bin/apt-get" ]; then
  trixieStep "debootstrap (minbase)" trixieMake
fi
trixieMount
trixieCopyCheckout

# With no display the game stops at its window, which is as far as a root without X can go;
# -version shows the binary runs on the root's libraries.
status=0
trixieStep "./play -version (game set-up)" trixieRun './play -version' || status=1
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
