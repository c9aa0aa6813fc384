#!/usr/bin/env bash
# Fetches sdl12-compat for the second-library runs (tools/fetch_sdl_compat.sh), or skips them
# (status 77) where the system's own SDL 1.2 is sdl12-compat, as on Debian 13: the system runs
# already test it, and no classic library is there to compare.
set -euo pipefail
: "${TILTSHOT_BIN:?the game binary}"
source "$(dirname "$0")/../e2e/lib/sdl_library.bash"
system="$(resolveSdl "${LD_LIBRARY_PATH:-}")"
[ -n "$system" ] || { echo "the game finds no libSDL-1.2.so.0" >&2; exit 1; }
if [ "$(sdlKind "$system")" = compat ]; then
    echo "SKIP: the system's SDL 1.2 ($system) is sdl12-compat already; no second library to test"
    exit 77
fi
exec "$(dirname "$0")/../../tools/fetch_sdl_compat.sh" "$1"
