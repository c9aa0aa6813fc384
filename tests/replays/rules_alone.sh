#!/usr/bin/env bash
# The verifier built over the rules alone links no window, OpenGL, X, mixer or font library, and
# re-simulates the golden replays as the game's own -verify does.
set -uo pipefail
tool="$1"
linked="$(ldd "$tool")" || { echo "ldd failed on $tool"; exit 1; }
if grep -E 'lib(GL|GLU|GLX|X11|SDL_mixer|SDL_ttf|mikmod|freetype)[.-]' <<<"$linked"; then
    echo "FAIL: the rules link the libraries above"
    exit 1
fi
echo "links: $(awk '{print $1}' <<<"$linked" | paste -sd' ')"
exec "$(dirname "${BASH_SOURCE[0]}")/check.sh" "$tool"
