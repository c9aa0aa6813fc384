# Plays the started game for a second with fire held and checks the volleys were heard;
# sourced after game_session.bash, with SDL's disk audio driver writing to $workDir/audio.raw.

# Sets up the disk audio capture; call before startGame.
captureAudio() {
    # A 1024-frame buffer lasts 46 ms; writing one every 40 ms keeps the capture near real time.
    export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$workDir/audio.raw" SDL_DISKAUDIODELAY=40
}

# The loudest sample captured so far, 0 for none.
capturedPeak() {
    od -An -v -t d2 -w2 "$workDir/audio.raw" 2>/dev/null |
        awk '{ v = $1 < 0 ? -$1 : $1; if (v > m) m = v } END { print m + 0 }'
}

# Unpauses, holds w for a second, quits with Escape; the game must end with 0 and have been heard.
fireAndExpectHearing() {
    local peak
    waitForWindow
    timeout 10 xdotool windowfocus "$gameWindow" >/dev/null 2>&1
    timeout 10 xdotool mousemove --window "$gameWindow" 20 20
    timeout 10 xdotool key space
    timeout 10 xdotool keydown w
    # Held for a second, and on until a volley is heard: a loaded machine may draw a frame slower.
    local deadline=$((SECONDS + 60))
    sleep 1
    until [ "$(capturedPeak)" -gt 8000 ] || [ $SECONDS -ge $deadline ]; do sleep 0.5; done
    timeout 10 xdotool keyup w
    pressEscapeUntilExit "$gameWindow"
    expectStatus 0
    grep -qx 'Score: [0-9]*' "$workDir/stdout" || fail "no score line"
    if grep -q 'Unable to open audio!' "$workDir/stdout"; then fail "the audio device did not open"; fi
    if grep -q 'no sound files' "$workDir/stderr"; then fail "the sounds were not found"; fi
    [ -s "$workDir/audio.raw" ] || fail "nothing was captured"
    peak="$(capturedPeak)"
    echo "captured $(stat -c %s "$workDir/audio.raw") bytes, peak sample $peak"
    [ "$peak" -gt 8000 ] || fail "the captured audio is silent (peak $peak)"
}
