#!/usr/bin/env bash
# A minute of scripted play under valgrind's memcheck: no leak ("definitely lost") and no invalid
# access whose stack passes through the game's own code. Mesa runs its plain software rasteriser
# (softpipe): llvmpipe's JIT is far too slow under valgrind. Noise wholly inside system libraries
# is left to tests/valgrind.supp. VALGRIND_PLAY_SECONDS changes the length of play.
source "$(dirname "$0")/../e2e/lib/game_session.bash"

playSeconds="${VALGRIND_PLAY_SECONDS:-60}"
windowTimeout=600   # start-up under valgrind is slow
exitTimeout=600     # so is the leak search at exit
export GALLIUM_DRIVER=softpipe LIBGL_ALWAYS_SOFTWARE=1
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null
log="$workDir/valgrind.log"
supp="$(cd "$(dirname "$0")/.." && pwd)/valgrind.supp"

(cd "$TILTSHOT_DATA_DIR" && exec valgrind --tool=memcheck --keep-debuginfo=yes --leak-check=full --show-leak-kinds=definite \
    --errors-for-leak-kinds=definite --num-callers=50 --suppressions="$supp" --log-file="$log" \
    "$TILTSHOT_BIN" -window) >"$workDir/stdout" 2>"$workDir/stderr" &
gamePid=$!
waitForWindow
timeout 10 xdotool windowfocus --sync "$gameWindow"
timeout 10 xdotool key space
keys=(Up Down Left Right w a s d)
end=$((SECONDS + playSeconds))
while [ $SECONDS -lt $end ] && gameRunning; do
    key=${keys[RANDOM % ${#keys[@]}]}
    timeout 10 xdotool keydown "$key"
    sleep "0.$((RANDOM % 9 + 1))"
    timeout 10 xdotool keyup "$key"
done
gameRunning || fail "the game ended during play"
pressEscapeUntilExit "$gameWindow"
expectStatus 0
grep -q 'ERROR SUMMARY' "$log" || fail "valgrind did not finish: $(tail -n 5 "$log")"

# One record per error: the lines between two of valgrind's empty lines.
# Frames of the game show as its binary without debug information, or as its source files.
sources="$(cd "$(dirname "$0")/../.." && ls core game input render audio display | grep '[.]cpp$' |
    sed 's/[.]cpp$//' | paste -sd '|')"
ours="$(awk -v bin="$TILTSHOT_BIN" -v own="[(]($sources)[.]cpp:" '
    /^==[0-9]+== $/ { if (record ~ /definitely lost|Invalid (read|write|free)|uninitialised|Mismatched|overlap/ &&
                          (index(record, "(in " bin ")") > 0 || record ~ own)) print record "\n"; record = ""; next }
    { record = record "\n" $0 }' "$log")"
if [ -n "$ours" ]; then
    echo "$ours"
    fail "memcheck found errors in the game's own code"
fi
echo "memcheck: $(grep -E 'ERROR SUMMARY|definitely lost' "$log" | sed 's/^==[0-9]*== //' | tr '\n' ' ')"
echo "PASS"
