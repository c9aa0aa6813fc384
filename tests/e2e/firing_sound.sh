#!/usr/bin/env bash
# Holding w in the running game fires volleys that are heard: the audio is captured by SDL's
# disk driver, the keys come through the X server, Escape ends the game cleanly.
set -euo pipefail

work="$(mktemp -d)"
game_pid=""
cleanup() {
  if [ -n "$game_pid" ] && kill -0 "$game_pid" 2>/dev/null; then kill "$game_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "--- game stdout" >&2; cat "$work/stdout" >&2 || true
  echo "--- game stderr" >&2; cat "$work/stderr" >&2 || true
  exit 1
}

cd "$TILTSHOT_DATA_DIR"
# A 1024-frame buffer lasts 46 ms; writing one every 40 ms keeps the capture near real time.
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw" SDL_DISKAUDIODELAY=40 \
  "$TILTSHOT_BIN" -window >"$work/stdout" 2>"$work/stderr" &
game_pid=$!

window=""
for _ in $(seq 600); do
  kill -0 "$game_pid" 2>/dev/null || fail "the game ended before its window showed"
  window="$(xdotool search --onlyvisible --pid "$game_pid" 2>/dev/null | head -n 1 || true)"
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "no window within 60 s"

# Keys go to the focused window; with no window manager, focus it and put the pointer on it.
xdotool windowfocus "$window" 2>/dev/null || true
xdotool mousemove --window "$window" 20 20
xdotool key space
xdotool keydown w
sleep 1
xdotool keyup w
xdotool key Escape

status=""
for _ in $(seq 600); do
  if ! kill -0 "$game_pid" 2>/dev/null; then
    set +e; wait "$game_pid"; status=$?; set -e
    break
  fi
  sleep 0.1
done
[ -n "$status" ] || fail "the game did not end within 60 s of Escape"
game_pid=""
[ "$status" -eq 0 ] || fail "exit status $status"

grep -qx 'Score: [0-9]*' "$work/stdout" || fail "no score line"
grep -qx 'High level: [0-9]*' "$work/stdout" || fail "no high level line"
if grep -q 'Unable to open audio!' "$work/stdout"; then fail "the audio device did not open"; fi

[ -s "$work/audio.raw" ] || fail "nothing was captured"
# The capture is raw signed 16-bit samples: find the loudest.
peak="$(od -An -v -t d2 -w2 "$work/audio.raw" | awk '{ v = $1 < 0 ? -$1 : $1; if (v > m) m = v } END { print m + 0 }')"
echo "captured $(stat -c %s "$work/audio.raw") bytes, peak sample $peak"
[ "$peak" -gt 8000 ] || fail "the captured audio is silent (peak $peak)"
echo "PASS"
