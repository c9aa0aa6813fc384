#!/usr/bin/env bash
# Ten minutes of scripted play through the X server: random arrows and fire keys in bursts,
# with pauses between them. The game must keep running and its resident memory stay flat. A game
# over (status 0 and the score lines) is a normal end: the next game starts at once, and each
# game's memory is judged on its own. SOAK_SECONDS shortens or lengthens the run.
source "$(dirname "$0")/../e2e/lib/game_session.bash"

soakSeconds="${SOAK_SECONDS:-600}"
sampleEvery=5     # seconds between resident-memory samples
warmUp=30         # seconds of start-up growth (driver, shader compiles, audio) not judged
playBurst=5       # seconds of play between pauses
pauseLength=10    # seconds paused: drawing and text go on, the rules wait; games last longer
growthLimitKb=8192  # growth over a game beyond this, sustained to its end, fails
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null  # real mixing, to no device

keys=(Up Down Left Right w a s d)
sampleLog="$workDir/rss"
games=0
judged=0

# Resident memory of the game in kB, or nothing once it has gone.
residentKb() { awk '/^VmRSS:/ {print $2}' "/proc/$gamePid/status" 2>/dev/null; }

# Judges the samples of one game: after the warm-up, the last three samples may not all lie
# more than the limit above the highest of the first three.
judgeGame() {
    local samples
    mapfile -t samples < <(awk -v w="$warmUp" '$1 >= w {print $2}' "$sampleLog")
    echo "game $games: $(wc -l <"$sampleLog") samples, judged: ${#samples[@]}," \
        "resident kB $(awk '{print $2}' "$sampleLog" | tr '\n' ' ')"
    [ "${#samples[@]}" -ge 6 ] || return 0
    judged=$((judged + 1))
    local n=${#samples[@]} base=0 i
    for i in 0 1 2; do [ "${samples[$i]}" -gt "$base" ] && base=${samples[$i]}; done
    for i in $((n - 3)) $((n - 2)) $((n - 1)); do
        [ $((samples[i] - base)) -gt "$growthLimitKb" ] || return 0
    done
    fail "resident memory grew from ${base} kB to ${samples[n-1]} kB over game $games"
}

newGame() {
    games=$((games + 1))
    : >"$sampleLog"
    gameStart=$SECONDS
    nextSample=$SECONDS
    startGame -window
    waitForWindow
    timeout 10 xdotool windowfocus --sync "$gameWindow"
    timeout 10 xdotool key space
}

# A game that ended by itself must have ended by game over.
checkGameOver() {
    waitForExit
    [ "$gameStatus" = 0 ] || fail "game $games ended with status $gameStatus"
    tail -n 2 "$workDir/stdout" | head -n 1 | grep -qE '^Score: [0-9]+$' &&
        tail -n 1 "$workDir/stdout" | grep -qE '^High level: [1-9][0-9]*$' ||
        fail "game $games ended without its score lines"
    echo "game $games over after $((SECONDS - gameStart)) s: $(tail -n 2 "$workDir/stdout" | tr '\n' ' ')"
    judgeGame
}

deadline=$((SECONDS + soakSeconds))
newGame
burstEnd=$((SECONDS + playBurst))
while [ $SECONDS -lt $deadline ]; do
    if ! gameRunning; then
        checkGameOver
        newGame
        burstEnd=$((SECONDS + playBurst))
        continue
    fi
    if [ $SECONDS -ge $nextSample ]; then
        kb="$(residentKb)"
        [ -n "$kb" ] && echo "$((SECONDS - gameStart)) $kb" >>"$sampleLog"
        nextSample=$((nextSample + sampleEvery))
    fi
    if [ $SECONDS -ge $burstEnd ]; then
        timeout 10 xdotool key space
        sleep "$pauseLength"
        gameRunning && timeout 10 xdotool key space
        burstEnd=$((SECONDS + playBurst))
        continue
    fi
    # Hold one or two random keys for a random moment.
    first=${keys[RANDOM % ${#keys[@]}]}
    second=${keys[RANDOM % ${#keys[@]}]}
    timeout 10 xdotool keydown "$first" keydown "$second"
    sleep "0.$((RANDOM % 9 + 1))"
    timeout 10 xdotool keyup "$first" keyup "$second"
done

if gameRunning; then
    pressEscapeUntilExit "$gameWindow"
    expectStatus 0
    judgeGame
else
    checkGameOver
fi
grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$workDir/stderr" && fail "sanitizer report"
[ "$judged" -ge 1 ] || fail "no game lasted long enough to judge its memory"
echo "PASS: $games game(s) in ${soakSeconds} s"
