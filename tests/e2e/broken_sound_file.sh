#!/usr/bin/env bash
# A fire.wav whose header says 0 Hz (the classic library's converter crashed on the first shot)
# and one of 200 MB (read whole on every shot): firing is refused and so silent, also once the sound
# ring has come round and reuses the slots of the first refused plays, and Escape ends the game with
# the score lines. The other sounds are made silent, so anything heard is fire.wav.
source "$(dirname "${BASH_SOURCE[0]}")/lib/game_session.bash"
source "$(dirname "${BASH_SOURCE[0]}")/lib/firing.bash"
: "${TILTSHOT_OPEN_COUNT:?the open counter}"

# Plays of fire.wav to wait for: once more than the sound ring holds (30 chunks), so that the last
# play frees the slot of the first refused one.
ringPlays=31

data="$workDir/data"
mkdir "$data"
# Each sound's 44-byte header with its samples zeroed.
for file in "$TILTSHOT_DATA_DIR"/*.wav; do
    head -c 44 "$file" >"$data/${file##*/}"
    head -c $(($(stat -c %s "$file") - 44)) /dev/zero >>"$data/${file##*/}"
done
export TILTSHOT_DATA="$data"

# fire.wav with its sample rate field (bytes 24 to 27) set to 0.
zeroRate() {
    printf '\0\0\0\0' | dd of="$data/fire.wav" bs=1 seek=24 conv=notrunc status=none
}
# fire.wav's sound followed by silence to 200 MB, the data chunk's size saying so (sparse on disk).
hugeFile() {
    local size=$((200 << 20))
    truncate -s "$size" "$data/fire.wav"
    printf "$(printf '\\x%02x' $(((size - 44) & 255)) $(((size - 44) >> 8 & 255)) $(((size - 44) >> 16 & 255)) \
        $(((size - 44) >> 24 & 255)))" | dd of="$data/fire.wav" bs=1 seek=40 conv=notrunc status=none
}

for broken in zeroRate hugeFile; do
    cp "$TILTSHOT_DATA_DIR/fire.wav" "$data/fire.wav"
    "$broken"
    captureAudio
    startGame -window
    waitForWindow
    # Each play opens the file afresh, refused or not: its opens from now on count the plays.
    "$TILTSHOT_OPEN_COUNT" "$data/fire.wav" "$ringPlays" 300 >"$workDir/opens" 2>&1 &
    counterPid=$!
    trap 'kill "$counterPid" 2>/dev/null; cleanup' EXIT
    deadline=$((SECONDS + 30))
    until grep -q '^watching$' "$workDir/opens"; do
        kill -0 "$counterPid" 2>/dev/null && [ $SECONDS -lt $deadline ] || fail "$broken: the open counter did not start: $(cat "$workDir/opens")"
        sleep 0.1
    done
    timeout 10 xdotool windowfocus "$gameWindow" >/dev/null 2>&1
    timeout 10 xdotool key space
    # Fire, held until the ring has come round: the gun's energy allows some 2 volleys a second.
    # A lost ship stops the gun, so the fire key is pressed afresh each second, round the four
    # directions, which also clears the enemies that would ram the ship.
    fireKeys=(w d s a)
    turn=0
    while kill -0 "$counterPid" 2>/dev/null; do
        gameRunning || fail "$broken: the game ended while firing ($(tail -n 1 "$workDir/opens"))"
        key="${fireKeys[turn % 4]}"
        timeout 10 xdotool windowfocus "$gameWindow" >/dev/null 2>&1
        timeout 10 xdotool keydown "$key"
        sleep 1
        timeout 10 xdotool keyup "$key"
        turn=$((turn + 1))
    done
    trap cleanup EXIT
    wait "$counterPid" || fail "$broken: fire.wav played fewer than $ringPlays times ($(tail -n 1 "$workDir/opens"))"
    echo "$broken: fire.wav played $ringPlays times in about $turn s"
    pressEscapeUntilExit "$gameWindow"
    expectStatus 0
    tail -n 2 "$workDir/stdout" | head -n 1 | grep -qx 'Score: [0-9]*' && tail -n 1 "$workDir/stdout" |
        grep -qx 'High level: [0-9]*' || fail "$broken: stdout does not end with the score lines"
    if grep -q 'no sound files' "$workDir/stderr"; then fail "$broken: the sounds were not found"; fi
    [ -s "$workDir/audio.raw" ] || fail "$broken: nothing was captured"
    peak="$(capturedPeak)"
    [ "$peak" = 0 ] || fail "$broken: the refused fire.wav was heard (peak $peak)"
    echo "ok   $broken"
done
echo "PASS"
