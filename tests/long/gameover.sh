#!/usr/bin/env bash
# The real game, unpaused and left alone, is rammed five times and ends by itself: status 0 and
# the two score lines. A ship that never fires scores nothing and, dying on wave 1, gets wave 1
# again. An enemy's bounces can settle into a loop that misses the ship's resting place for a
# long time, so after two minutes alone the ship is moved a little every 20 seconds.
source "$(dirname "$0")/../e2e/lib/game_session.bash"

aloneSeconds=120
nudgeEvery=20
giveUpSeconds=1500
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null

startGame
waitForWindow
timeout 10 xdotool windowfocus --sync "$gameWindow"
timeout 10 xdotool key space
start=$SECONDS
nextNudge=$((start + aloneSeconds))
arrows=(Up Down Left Right)
while gameRunning; do
    [ $((SECONDS - start)) -lt "$giveUpSeconds" ] || fail "no game over within ${giveUpSeconds}s"
    if [ $SECONDS -ge $nextNudge ]; then
        timeout 10 xdotool windowfocus "$gameWindow"
        arrow=${arrows[RANDOM % 4]}
        timeout 10 xdotool keydown "$arrow"
        sleep "0.$((RANDOM % 8 + 2))"
        timeout 10 xdotool keyup "$arrow"
        nextNudge=$((SECONDS + nudgeEvery))
    fi
    sleep 1
done
waitForExit
expectStatus 0
expectFile "$workDir/stdout" $'Score: 0\nHigh level: 1\n' "stdout"
echo "PASS: game over after $((SECONDS - start)) s"
