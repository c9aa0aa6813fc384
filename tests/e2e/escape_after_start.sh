#!/usr/bin/env bash
# Full screen by default: Escape right after start prints zero score lines and exits with 0.
source "$(dirname "$0")/lib/game_session.bash"

export SDL_AUDIODRIVER=dummy  # a working audio device, so nothing but the score lines is printed
if [ "$sdlLibrary" = compat ]; then
    # sdl12-compat goes full screen through the window manager, in one window the screen's size
    # that it scales the 640 by 480 picture into.
    startOwnDisplay 1280x1024
    startGame
    waitForWindow
    [ "$(windowSize "$gameWindow")" = "$(windowSize root)" ] ||
        fail "window is $(windowSize "$gameWindow"), expected the $(windowSize root) screen"
else
    startGame
    waitForWindow
    [ "$(windowSize "$gameWindow")" = "640x480" ] || fail "drawing area is $(windowSize "$gameWindow"), expected 640x480"
    coversScreen "$gameWindow" || fail "no window of the game covers the $(windowSize root) screen"
fi
pressEscapeUntilExit "$gameWindow"
expectStatus 0
expectFile "$workDir/stdout" $'Score: 0\nHigh level: 0\n' "stdout"
echo "PASS"
