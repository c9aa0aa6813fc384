#!/usr/bin/env bash
# Without a usable audio device the game says so and runs silently; Escape still quits cleanly.
source "$(dirname "$0")/lib/game_session.bash"

export SDL_AUDIODRIVER=tiltshot-no-such-driver
startGame -window
waitForWindow
pressEscapeUntilExit "$gameWindow"
expectStatus 0
expectFile "$workDir/stdout" $'Unable to open audio!\nScore: 0\nHigh level: 0\n' "stdout"
echo "PASS"
