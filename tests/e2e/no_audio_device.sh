#!/usr/bin/env bash
# Without a usable audio device the game says so and runs silently; Escape still quits cleanly.
# Under -nosound no sound driver is even tried: ALSA, made to complain at any use, stays quiet.
source "$(dirname "$0")/lib/game_session.bash"

export SDL_AUDIODRIVER=tiltshot-no-such-driver
startGame -window
waitForWindow
pressEscapeUntilExit "$gameWindow"
expectStatus 0
expectFile "$workDir/stdout" $'Unable to open audio!\nScore: 0\nHigh level: 0\n' "stdout"

SDL_AUDIODRIVER=alsa ALSA_CONFIG_PATH="$workDir/no-such.conf" startGame -window -nosound
waitForWindow
pressEscapeUntilExit "$gameWindow"
expectStatus 0
expectFile "$workDir/stdout" $'Score: 0\nHigh level: 0\n' "-nosound: stdout"
expectFile "$workDir/stderr" "" "-nosound: stderr"
echo "PASS"
