#!/usr/bin/env bash
# "-window -width 800 -height 600" opens an 800 by 600 window named "tiltshot" that leaves the
# rest of the screen alone.
source "$(dirname "$0")/lib/game_session.bash"

export SDL_AUDIODRIVER=dummy
startGame -window -width 800 -height 600
waitForWindow
[ "$(windowSize "$gameWindow")" = "800x600" ] || fail "window is $(windowSize "$gameWindow"), expected 800x600"
! coversScreen "$gameWindow" || fail "a windowed game covers the whole screen"
# The name a task bar shows: the classic X property and the one of current window managers.
for property in WM_NAME _NET_WM_NAME; do
    name="$(xprop -id "$gameWindow" "$property" | sed -n 's/^[^=]*= "\(.*\)"$/\1/p')"
    [ "$name" = tiltshot ] || fail "$property is \"$name\", expected \"tiltshot\""
done
pressEscapeUntilExit "$gameWindow"
expectStatus 0
expectFile "$workDir/stdout" $'Score: 0\nHigh level: 0\n' "stdout"
echo "PASS"
