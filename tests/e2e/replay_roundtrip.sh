#!/usr/bin/env bash
# A game played in the window with -record is re-simulated by -verify and watched by -replay, each
# giving the game's own score lines; a killed game leaves a replay that is told as cut short; bad
# files are refused with one line and status 2 before any window could open.
source "$(dirname "$0")/lib/game_session.bash"

export SDL_AUDIODRIVER=dummy
replay="$workDir/game.tsr"

# Runs the binary without a display and checks its status, and that its one line names the file
# and the fault. Options: -verify and -replay unless given after the fault.
expectRefused() {
    local what="$1" file="$2" said="$3" option status options=("${@:4}")
    [ ${#options[@]} -gt 0 ] || options=(-verify -replay)
    for option in "${options[@]}"; do
        (cd "$TILTSHOT_DATA_DIR" && env -u DISPLAY LD_LIBRARY_PATH="$sdlLibraryPath" timeout 60 \
            "$TILTSHOT_BIN" "$option" "$file") >"$workDir/bad.out" 2>"$workDir/bad.err"
        status=$?
        [ "$status" = 2 ] || fail "$what with $option: status $status, expected 2 ($(cat "$workDir/bad.err"))"
        [ "$(wc -l <"$workDir/bad.err")" = 1 ] || fail "$what with $option: expected one line, got: $(cat "$workDir/bad.err")"
        grep -qF "tiltshot: $file: " "$workDir/bad.err" && grep -qF "$said" "$workDir/bad.err" ||
            fail "$what with $option said: $(cat "$workDir/bad.err"), expected \"$said\""
    done
    echo "refused: $what"
}

# Plays: unpause, fire up, move, pause and go on, fire sideways, then Escape.
startGame -window -record "$replay"
waitForWindow
timeout 10 xdotool windowfocus "$gameWindow" >/dev/null 2>&1
for key in space "keydown w" "keydown Left" "keyup Left" space space "keyup w" "keydown d" "keydown Down" \
    "keyup Down" "keyup d"; do
    timeout 10 xdotool $key >/dev/null 2>&1 || timeout 10 xdotool key $key >/dev/null 2>&1
    sleep 0.4
done
pressEscapeUntilExit "$gameWindow"
expectStatus 0
cp "$workDir/stdout" "$workDir/played"
[ -s "$replay" ] || fail "no replay was written"
echo "recorded $(stat -c %s "$replay") bytes; the game said: $(tr '\n' ' ' <"$workDir/played")"

(cd "$TILTSHOT_DATA_DIR" && env -u DISPLAY timeout 60 "$TILTSHOT_BIN" -verify "$replay") >"$workDir/verified" 2>"$workDir/verify.err"
status=$?
[ "$status" = 0 ] || fail "-verify: status $status: $(cat "$workDir/verify.err")"
cmp -s "$workDir/played" "$workDir/verified" || fail "-verify printed $(cat "$workDir/verified")"

startGame -window -replay "$replay"
waitForWindow
waitForExit
expectStatus 0
cmp -s "$workDir/played" "$workDir/stdout" || fail "-replay printed $(cat "$workDir/stdout")"
echo "verified and watched: the same score lines"

# A game killed while it runs leaves what it played up to its last second: told as cut short, and
# watched up to there.
startGame -window -record "$workDir/killed.tsr"
waitForWindow
timeout 10 xdotool windowfocus "$gameWindow" >/dev/null 2>&1
timeout 10 xdotool key space
deadline=$((SECONDS + 60))
until [ "$(stat -c %s "$workDir/killed.tsr" 2>/dev/null || echo 0)" -gt 300 ]; do
    [ $SECONDS -lt $deadline ] || fail "the running game's replay did not grow"
    sleep 0.5
done
kill -KILL "$gamePid"
wait "$gamePid" 2>/dev/null
expectRefused "a killed game's replay" "$workDir/killed.tsr" "before its game's end (truncated)" -verify
startGame -window -replay "$workDir/killed.tsr"
waitForWindow
waitForExit
expectStatus 2
grep -q "killed.tsr: it stops at 0:.., before its game's end (truncated)" "$workDir/stderr" ||
    fail "watching the killed game's replay did not end where it was cut"
echo "the killed game's replay was watched to where it stops"

printf '' >"$workDir/empty.tsr"
head -c 4000 /dev/urandom >"$workDir/random.tsr"
head -c $(( $(stat -c %s "$replay") / 2 )) "$replay" >"$workDir/half.tsr"
truncate -s 65M "$workDir/huge.tsr"
expectRefused "a missing file" "$workDir/missing.tsr" "cannot be read (No such file or directory)"
expectRefused "an empty file" "$workDir/empty.tsr" "it is empty"
expectRefused "random bytes" "$workDir/random.tsr" "it is not a tiltshot replay"
expectRefused "half a replay" "$workDir/half.tsr" "(truncated)" -verify
expectRefused "a 65 MB file" "$workDir/huge.tsr" "it is larger than a replay can be (64 MB)"
expectRefused "a folder" "$workDir" "cannot be read ("
echo "PASS"
