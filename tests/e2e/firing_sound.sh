#!/usr/bin/env bash
# Holding w in the running game fires volleys that are heard: the audio is captured by SDL's
# disk driver, the keys come through the X server, Escape ends the game cleanly.
source "$(dirname "${BASH_SOURCE[0]}")/lib/game_session.bash"
source "$(dirname "${BASH_SOURCE[0]}")/lib/firing.bash"

captureAudio
startGame -window
fireAndExpectHearing
grep -qx 'High level: [0-9]*' "$workDir/stdout" || fail "no high level line"
echo "PASS"
