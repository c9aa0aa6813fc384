#!/usr/bin/env bash
# The Debian package, built by tools/package-deb.sh, passes lintian, installs with apt-get, and
# `tiltshot` started by its installed name from the home folder is heard firing and exits cleanly.
# Changes the system: the package, and anything apt-get brought in for it, is purged at the end.
: "${TILTSHOT_SOURCE_DIR:?the source folder}"
export TILTSHOT_DATA_DIR="$HOME"   # the game is started from the home folder
export PATH="$PATH:/usr/games"     # as in a player's login shell on Debian
source "$TILTSHOT_SOURCE_DIR/tests/e2e/lib/game_session.bash"
source "$TILTSHOT_SOURCE_DIR/tests/e2e/lib/firing.bash"

if [ "$(dpkg-query -W -f='${Status}' tiltshot 2>/dev/null)" = "install ok installed" ]; then
    fail "tiltshot is already installed on this machine; not touching it"
fi

brought=()
removePackage() {
    cleanup
    [ ${#brought[@]} -gt 0 ] || return 0
    echo "purging: ${brought[*]}"
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 purge -y -q "${brought[@]}" >/dev/null ||
        echo "FAIL: could not purge ${brought[*]}" >&2
}
trap removePackage EXIT

deb="$("$TILTSHOT_SOURCE_DIR/tools/package-deb.sh" 2>"$workDir/package.log" | tail -n 1)" ||
    fail "tools/package-deb.sh failed: $(tail -n 30 "$workDir/package.log")"
[ -f "$deb" ] || fail "tools/package-deb.sh printed no package path (got '$deb')"
echo "package: $deb"

lintian --fail-on error,warning "$deb" 2>&1 | grep -v 'running with root privileges' | tee "$workDir/lintian.log"
[ "${PIPESTATUS[0]}" -eq 0 ] || fail "lintian reports errors or warnings"

# What apt-get installs is read from its own plan, so only that is purged afterwards.
DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y "$deb" >"$workDir/apt.log" 2>&1 &&
    installed=1 || installed=0
mapfile -t brought < <(awk '/^The following NEW packages will be installed:/ {on = 1; next}
                            on && /^  / {for (i = 1; i <= NF; i++) print $i; next} {on = 0}' "$workDir/apt.log" |
                       sed 's/:.*//')
[ "$installed" = 1 ] || { brought+=(tiltshot); fail "apt-get install failed: $(tail -n 20 "$workDir/apt.log")"; }
printf 'installed by apt-get: %s\n' "${brought[*]}"
[ "$(command -v tiltshot)" = /usr/games/tiltshot ] || fail "tiltshot is not /usr/games/tiltshot"
[ "$(man -w 6 tiltshot)" = /usr/share/man/man6/tiltshot.6.gz ] || fail "man 6 tiltshot finds no page"
tiltshot --version | grep -qx 'tiltshot [0-9.]*' || fail "tiltshot --version"

captureAudio
TILTSHOT_BIN=tiltshot
startGame -window
fireAndExpectHearing

removePackage
brought=()
[ ! -e /usr/games/tiltshot ] || fail "the package left /usr/games/tiltshot behind"
echo "PASS"
