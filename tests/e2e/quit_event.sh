#!/usr/bin/env bash
# SDL turns a termination request into its quit event: the game prints the score lines and exits with 0.
source "$(dirname "$0")/lib/game_session.bash"

export SDL_AUDIODRIVER=dummy
startGame -window
waitForWindow
kill -TERM "$gamePid"
waitForExit
expectStatus 0
expectFile "$workDir/stdout" $'Score: 0\nHigh level: 0\n' "stdout"
echo "PASS"
