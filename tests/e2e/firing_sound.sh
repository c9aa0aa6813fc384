#!/usr/bin/env bash
# Holding w in the running game fires volleys that are heard: the audio is captured by SDL's
# disk driver, the keys come through the X server, Escape ends the game cleanly.
source "$(dirname "${BASH_SOURCE[0]}")/lib/game_session.bash"

# A 1024-frame buffer lasts 46 ms; writing one every 40 ms keeps the capture near real time.
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$workDir/audio.raw" SDL_DISKAUDIODELAY=40
startGame -window
waitForWindow

# Keys go to the focused window; with no window manager, focus it and put the pointer on it.
timeout 10 xdotool windowfocus "$gameWindow" >/dev/null 2>&1
timeout 10 xdotool mousemove --window "$gameWindow" 20 20
timeout 10 xdotool key space
timeout 10 xdotool keydown w
sleep 1
timeout 10 xdotool keyup w
pressEscapeUntilExit "$gameWindow"
expectStatus 0

grep -qx 'Score: [0-9]*' "$workDir/stdout" || fail "no score line"
grep -qx 'High level: [0-9]*' "$workDir/stdout" || fail "no high level line"
if grep -q 'Unable to open audio!' "$workDir/stdout"; then fail "the audio device did not open"; fi

[ -s "$workDir/audio.raw" ] || fail "nothing was captured"
# The capture is raw signed 16-bit samples: find the loudest.
peak="$(od -An -v -t d2 -w2 "$workDir/audio.raw" | awk '{ v = $1 < 0 ? -$1 : $1; if (v > m) m = v } END { print m + 0 }')"
echo "captured $(stat -c %s "$workDir/audio.raw") bytes, peak sample $peak"
[ "$peak" -gt 8000 ] || fail "the captured audio is silent (peak $peak)"
echo "PASS"
