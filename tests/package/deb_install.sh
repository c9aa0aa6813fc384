#!/usr/bin/env bash
# The Debian package, built by tools/package-deb.sh, passes lintian, installs with apt-get, and
# `tiltshot` started by its installed name from the home folder is heard firing and exits cleanly.
# Changes the system: the package, and anything apt-get brought in for it, is purged at the end.
: "${TILTSHOT_SOURCE_DIR:?the source folder}"
export TILTSHOT_DATA_DIR="$HOME"   # the game is started from the home folder
export PATH="$PATH:/usr/games"     # as in a player's login shell on Debian
source "$TILTSHOT_SOURCE_DIR/tests/e2e/lib/game_session.bash"
source "$TILTSHOT_SOURCE_DIR/tests/e2e/lib/firing.bash"

source "$TILTSHOT_SOURCE_DIR/tests/package/lib.sh"
refuseIfInstalled tiltshot
removePackage() {
    cleanup
    purgeBrought
}
trap removePackage EXIT

buildPackage
checkWithLintian
installPackage tiltshot
[ "$(command -v tiltshot)" = /usr/games/tiltshot ] || fail "tiltshot is not /usr/games/tiltshot"
[ "$(man -w 6 tiltshot)" = /usr/share/man/man6/tiltshot.6.gz ] || fail "man 6 tiltshot finds no page"
tiltshot --version | grep -qx 'tiltshot [0-9.]*' || fail "tiltshot --version"

captureAudio
TILTSHOT_BIN=tiltshot
startGame -window
fireAndExpectHearing

removePackage
[ ! -e /usr/games/tiltshot ] || fail "the package left /usr/games/tiltshot behind"
echo "PASS"
