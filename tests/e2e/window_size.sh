#!/usr/bin/env bash
# "-window -width 800 -height 600" opens an 800 by 600 window that leaves the rest of the screen alone.
source "$(dirname "$0")/lib/game_session.bash"

export SDL_AUDIODRIVER=dummy
startGame -window -width 800 -height 600
waitForWindow
[ "$(windowSize "$gameWindow")" = "800x600" ] || fail "window is $(windowSize "$gameWindow"), expected 800x600"
! coversScreen "$gameWindow" || fail "a windowed game covers the whole screen"
pressEscapeUntilExit "$gameWindow"
expectStatus 0
expectFile "$workDir/stdout" $'Score: 0\nHigh level: 0\n' "stdout"
echo "PASS"
