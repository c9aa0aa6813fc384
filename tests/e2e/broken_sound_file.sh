#!/usr/bin/env bash
# A fire.wav whose header says 0 Hz (the classic library's converter crashed on the first shot)
# and one of 200 MB (read whole on every shot): firing is refused and so silent, and Escape ends
# the game with the score lines. The other sounds are made silent, so anything heard is fire.wav.
source "$(dirname "${BASH_SOURCE[0]}")/lib/game_session.bash"
source "$(dirname "${BASH_SOURCE[0]}")/lib/firing.bash"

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
    timeout 10 xdotool windowfocus "$gameWindow" >/dev/null 2>&1
    timeout 10 xdotool key space
    timeout 10 xdotool keydown w
    # Enough shots to have come round the sound ring.
    sleep 1
    timeout 10 xdotool keyup w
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
