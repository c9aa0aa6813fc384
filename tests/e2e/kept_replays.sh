#!/usr/bin/env bash
# With -scores every game is recorded beside the table: the last game, and a replay for each game
# the table keeps, whose re-simulation gives the row's numbers; replays of games the table no
# longer holds are removed, other files stay. R on the final screen watches the game just played,
# which ends with the game's own score lines.
source "$(dirname "$0")/lib/game_session.bash"

giveUpSeconds=400
export SDL_AUDIODRIVER=dummy TILTSHOT_LIVES=1
export XDG_DATA_HOME="$workDir/data"
table="$XDG_DATA_HOME/tiltshot/scores"
replays="$table-replays"
mkdir -p "$replays"
printf 'tiltshot-scores 1\n5000 9 2026-01-03\nend\n' >"$table"
# A replay of a game the table no longer holds, and a file of the player's own.
printf 'x' >"$replays/7000-12-2025-05-05-99.tsr"
printf 'mine' >"$replays/notes.txt"

startGame -window -scores
waitForWindow
timeout 10 xdotool windowfocus --sync "$gameWindow"
timeout 10 xdotool key space
start=$SECONDS
nudgeUntil 4 grep -q "$(date +%F)" "$table"
played=$((SECONDS - start))
read -r score wave day < <(sed -n "s/^\([0-9]*\) \([0-9]*\) \($(date +%F)\)$/\1 \2 \3/p" "$table")
# The kept files are written before the final screen shows; give the game a moment to get there.
deadline=$((SECONDS + 30))
until [ -s "$replays/last.tsr" ] && ls "$replays/$score-$wave-$day-"*.tsr >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || fail "no replays kept: $(ls "$replays")"
    sleep 0.5
done
[ -e "$replays/7000-12-2025-05-05-99.tsr" ] && fail "the replay of a game not in the table was kept"
[ "$(cat "$replays/notes.txt")" = mine ] || fail "a file of the player's own was touched"
want="$(printf 'Score: %s\nHigh level: %s' "$score" "$wave")"
for kept in "$replays/last.tsr" "$replays/$score-$wave-$day-"*.tsr; do
    said="$(env -u DISPLAY "$TILTSHOT_BIN" -verify "$kept" 2>&1)" || fail "-verify $kept: $said"
    [ "$said" = "$want" ] || fail "-verify $kept said $said, expected $want"
done
echo "kept: $(ls "$replays" | paste -sd' ')"

# R on the final screen plays the game again in the same window, to its end.
gameRunning || fail "the game left its final screen before R was pressed"
timeout 10 xdotool windowfocus "$gameWindow"
sleep 1.2  # past the final screen's first second, when a key could be a leftover press
timeout 10 xdotool key r
pressed=$SECONDS
# Watched at its own pace, the game takes about as long as it was played: a long game is no fault.
deadline=$((SECONDS + 2 * played + 60))
while gameRunning; do
    [ $SECONDS -lt $deadline ] || fail "watching the game just played did not end within $((2 * played + 60)) s (played in $played s)"
    sleep 0.5
done
waitForExit
expectStatus 0
expectFile "$workDir/stdout" "$want"$'\n' "stdout after watching"
# Watched at its own pace, the game lasts about as long as it was played; a key that left at once
# would not.
[ $((SECONDS - pressed)) -ge $((played / 2)) ] ||
    fail "the watch lasted $((SECONDS - pressed)) s of a game played for about $played s"
[ -s "$workDir/stderr" ] && grep -q "tiltshot:" "$workDir/stderr" && fail "watching said: $(cat "$workDir/stderr")"
echo "PASS: game over after $((SECONDS - start)) s, watched again"
