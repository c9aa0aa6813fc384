#!/usr/bin/env bash
# Plays a few seconds of the real game on a virtual X server and saves the picture to docs/screenshot.png.
# TILTSHOT_BIN and TILTSHOT_DATA_DIR point at another build; the default is build/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="${TILTSHOT_BIN:-$root/build/tiltshot}"
data="${TILTSHOT_DATA_DIR:-$root/build/data}"
out="${SCREENSHOT_OUT:-$root/docs/screenshot.png}"
width=800   # pixels
height=600  # pixels

if [ -z "${SCREENSHOT_ON_OWN_SERVER:-}" ]; then
  # The capture and key tools, installed only when missing.
  missing=()
  command -v import >/dev/null || missing+=(imagemagick)
  command -v xdotool >/dev/null || missing+=(xdotool)
  command -v xvfb-run >/dev/null || missing+=(xvfb xauth)
  if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -ne 0 ]; then
      echo "Missing ${missing[*]}; install them as root: apt-get install ${missing[*]}" >&2
      exit 1
    fi
    apt-get update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
  [ -x "$bin" ] || { echo "No game binary at $bin: build first (tools/build.sh)" >&2; exit 1; }
  mkdir -p "$(dirname "$out")"
  # Play is random: a run in which the ship loses its last life before the picture is played again.
  for attempt in 1 2 3 4 5; do
    if SCREENSHOT_ON_OWN_SERVER=1 timeout 120 xvfb-run -a -s "-screen 0 ${width}x${height}x24" "$0" "$@"; then
      echo "Saved $out"
      exit 0
    fi
    echo "Attempt $attempt gave no picture" >&2
  done
  exit 1
fi

# From here on, inside the virtual X server.
cd "$data"
shot="$(mktemp --suffix=.png)"
SDL_AUDIODRIVER=dummy "$bin" -window -width "$width" -height "$height" >/dev/null &
game=$!
trap 'kill "$game" 2>/dev/null || true; rm -f "$shot"' EXIT

window=""
for _ in $(seq 1 300); do
  window="$(xdotool search --onlyvisible --pid "$game" 2>/dev/null | head -n 1 || true)"
  [ -n "$window" ] && break
  kill -0 "$game" 2>/dev/null || { echo "The game ended before its window showed" >&2; exit 1; }
  sleep 0.1
done
[ -n "$window" ] || { echo "No game window after 30 s" >&2; exit 1; }
# Keys go where the pointer is when no window manager hands out the focus.
xdotool mousemove $((width / 2)) $((height / 2))
xdotool windowfocus "$window" 2>/dev/null || true
sleep 1  # the game reaches its event loop

# Holds a key for a while: hold KEY SECONDS.
hold() {
  xdotool keydown "$1"
  sleep "$2"
  xdotool keyup "$1"
}

xdotool key space  # the game starts paused
sleep 2            # the camera closes in on the arena and the first wave flies in
for fire in d w a s d w; do
  xdotool keydown "$fire"
  hold Left 0.3
  hold Up 0.2
  hold Right 0.4
  hold Down 0.3
  xdotool keyup "$fire"
done
# Let the gun's energy flow back, then shoot across the arena for the picture.
hold Right 0.3
sleep 1.5
xdotool keydown a
sleep 0.3
kill -0 "$game" 2>/dev/null || { echo "The game ended before the picture" >&2; exit 1; }
# The screen is the window's size and the window sits in its corner: the whole screen is the picture.
timeout 30 import -window root "$shot"
xdotool keyup a
# A paused game shows only a small, dark arena in the middle: then the keys did not reach it.
brightness="$(identify -format '%[fx:mean]' "$shot")"
awk -v b="$brightness" 'BEGIN { exit !(b > 0.01) }' || { echo "The picture shows no play" >&2; exit 1; }
xdotool key Escape
for _ in $(seq 1 50); do
  kill -0 "$game" 2>/dev/null || break
  sleep 0.1
done
cp "$shot" "$out"
