#!/usr/bin/env bash
# With -scores, the last life lost keeps the game in the user's table and shows it over the standing
# world, this game's row in yellow; a key then ends the game with the two score lines and status 0.
# One life (TILTSHOT_LIVES) brings the game over within reach; the ship is nudged now and then so
# that an enemy bouncing in a loop around it still meets it.
source "$(dirname "$0")/lib/game_session.bash"

: "${TILTSHOT_SCREEN_PROBE:?the screen probe}"
giveUpSeconds=400
nudgeEvery=8
export SDL_AUDIODRIVER=dummy TILTSHOT_LIVES=1
export XDG_DATA_HOME="$workDir/data"
table="$XDG_DATA_HOME/tiltshot/scores"
mkdir -p "$(dirname "$table")"
printf 'tiltshot-scores 1\n5000 9 2026-01-03\n3000 6 2026-01-02\n1000 4 2026-01-01\nend\n' >"$table"
before="$(cat "$table")"

startGame -window -scores
waitForWindow
timeout 10 xdotool windowfocus --sync "$gameWindow"
timeout 10 xdotool key space
start=$SECONDS
# The row is written at the game over, before the final screen is drawn.
tableChanged() { [ "$(cat "$table")" != "$before" ]; }
nudgeUntil "$nudgeEvery" tableChanged
expectFile "$table" $'tiltshot-scores 1\n5000 9 2026-01-03\n3000 6 2026-01-02\n1000 4 2026-01-01\n0 1 '"$(date +%F)"$'\nend\n' \
    "the table after the game"

# The window's place on the screen, then its picture until the table shows: three rows, ours fourth.
read -r x y < <(xwininfo -id "$gameWindow" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4} END {print x, y}')
size="$(windowSize "$gameWindow")"
expected="row 1 grey,row 2 grey,row 3 grey,row 4 yellow,row 5 none,row 6 none"
deadline=$((SECONDS + windowTimeout))
while :; do
    rows="$("$TILTSHOT_SCREEN_PROBE" --final-rows "$x" "$y" "${size%x*}" "${size#*x}" | head -n 6 | paste -sd,)"
    [ "$rows" = "$expected" ] && break
    gameRunning || fail "the game ended before a key was pressed"
    [ $SECONDS -lt $deadline ] || fail "the final screen shows $rows, expected $expected"
    sleep 0.5
done
gameRunning || fail "the game ended by itself on the final screen"

timeout 10 xdotool windowfocus "$gameWindow"
deadline=$((SECONDS + exitTimeout))
while gameRunning; do
    [ $SECONDS -lt $deadline ] || fail "a key did not end the final screen within ${exitTimeout}s"
    timeout 10 xdotool key x
    sleep 0.5
done
waitForExit
expectStatus 0
expectFile "$workDir/stdout" $'Score: 0\nHigh level: 1\n' "stdout"
echo "PASS: game over after $((SECONDS - start)) s"
