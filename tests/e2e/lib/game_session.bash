# Starts the real game under the test run's X server and watches it; sourced by the e2e scripts.
# The game is always killed when the script ends, however it ends.

set -u

: "${TILTSHOT_BIN:?the game binary}"
: "${TILTSHOT_DATA_DIR:?the folder the game is started from}"

windowTimeout=60   # seconds; generous for a loaded machine
exitTimeout=30     # seconds

source "$(dirname "${BASH_SOURCE[0]}")/sdl_library.bash"
sdlChecked=0

workDir="$(mktemp -d)"
gamePid=""
gameStatus=""
gameWindow=""
holderPid=""
ownDisplayPids=()   # an X server and window manager of the script's own, last to go

cleanup() {
    local pid
    for pid in "$gamePid" "$holderPid" "${ownDisplayPids[@]}"; do
        if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
            kill -KILL "$pid" 2>/dev/null
            wait "$pid" 2>/dev/null
        fi
    done
    rm -rf "$workDir"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# Shows what the game printed, then ends the script as failed.
fail() {
    echo "FAIL: $*" >&2
    echo "--- game stdout:" >&2
    cat "$workDir/stdout" >&2 2>/dev/null
    echo "--- game stderr:" >&2
    cat "$workDir/stderr" >&2 2>/dev/null
    exit 1
}

# Which SDL 1.2 the game runs on: "system" (the one the loader finds) or "compat" (sdl12-compat
# on SDL2 from the folder TILTSHOT_SDL_COMPAT_DIR, through LD_LIBRARY_PATH, beside a system's
# classic library). sdlLibrary is the kind the game is given, classic or compat: the scripts'
# expectations follow it, and every run proves the game loaded that very library.
sdlSource="${TILTSHOT_SDL:-system}"
sdlLibraryPath="${LD_LIBRARY_PATH:-}"
case "$sdlSource" in
    system) ;;
    compat)
        : "${TILTSHOT_SDL_COMPAT_DIR:?the folder of the sdl12-compat libSDL-1.2.so.0}"
        systemSdl="$(resolveSdl "$sdlLibraryPath")"
        if [ -n "$systemSdl" ] && [ "$(sdlKind "$systemSdl")" = compat ]; then
            echo "SKIP: the system's SDL 1.2 ($systemSdl) is sdl12-compat already; the system runs test it"
            exit 77
        fi
        sdlLibraryPath="$TILTSHOT_SDL_COMPAT_DIR${sdlLibraryPath:+:$sdlLibraryPath}"
        ;;
    *) fail "TILTSHOT_SDL is $sdlSource, expected system or compat" ;;
esac
expectedSdl="$(resolveSdl "$sdlLibraryPath")"
[ -n "$expectedSdl" ] || fail "the game finds no libSDL-1.2.so.0"
sdlLibrary="$(sdlKind "$expectedSdl")"
[ "$sdlSource" = system ] || [ "$sdlLibrary" = compat ] ||
    fail "$expectedSdl in TILTSHOT_SDL_COMPAT_DIR is not sdl12-compat"

if [ -z "${DISPLAY:-}" ]; then
    fail "no DISPLAY: run under the test run's X server (xvfb-run)"
fi

# Xvfb resets, refusing connections for a moment, whenever its last client leaves: keep one
# client connected for the whole script so the game never meets a resetting server.
holdDisplay() {
    local deadline=$((SECONDS + windowTimeout))
    while [ $SECONDS -lt $deadline ]; do
        if [ -z "$holderPid" ] || ! kill -0 "$holderPid" 2>/dev/null; then
            xev -root -event structure >/dev/null 2>&1 &
            holderPid=$!
        fi
        sleep 0.2
        kill -0 "$holderPid" 2>/dev/null && xwininfo -root >/dev/null 2>&1 && return 0
    done
    fail "the X server on $DISPLAY accepts no connections"
}
holdDisplay

# Starts an X server of the script's own with a screen of the given size ("WIDTHxHEIGHT") and
# the openbox window manager on it, and points DISPLAY there for the rest of the script.
startOwnDisplay() {
    local size="$1" number="" deadline
    rm -f "$workDir/displayfd"
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$workDir/displayfd" \
        >"$workDir/xvfb.log" 2>&1 &
    ownDisplayPids+=($!)
    deadline=$((SECONDS + windowTimeout))
    while [ -z "$number" ]; do
        [ $SECONDS -lt $deadline ] || fail "Xvfb gave no display number"
        sleep 0.1
        number="$(head -n 1 "$workDir/displayfd" 2>/dev/null)"
    done
    kill -KILL "$holderPid" 2>/dev/null
    holderPid=""
    export DISPLAY=":$number"
    holdDisplay
    openbox --sm-disable >"$workDir/openbox.log" 2>&1 &
    ownDisplayPids=("$!" "${ownDisplayPids[@]}")
    # A window manager announces itself on the root window once it runs.
    while ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
        [ $SECONDS -lt $deadline ] || fail "openbox did not start on $DISPLAY"
        sleep 0.1
    done
}

# Starts the game from the data folder with the given arguments, on the chosen SDL 1.2; its
# output goes to files, and the loader notes the libraries it loads in a file of its own.
startGame() {
    rm -f "$workDir"/loader.*
    sdlChecked=0
    (cd "$TILTSHOT_DATA_DIR" && LD_LIBRARY_PATH="$sdlLibraryPath" LD_DEBUG=libs LD_DEBUG_OUTPUT="$workDir/loader" \
        exec "$TILTSHOT_BIN" "$@") >"$workDir/stdout" 2>"$workDir/stderr" &
    gamePid=$!
}

# Fails unless the game loaded the library it was given: read from the running process's memory
# map, or, once it has ended, from the loader's notes; its kind is read from the file itself.
checkSdlLibrary() {
    local loaded kind
    if gameRunning; then
        loaded="$(awk '$6 ~ /\/libSDL-1\.2\.so/ {print $6}' "/proc/$gamePid/maps" 2>/dev/null | sort -u)"
    fi
    if [ -z "${loaded:-}" ]; then
        loaded="$(sed -n 's/.*calling init: \(.*\/libSDL-1\.2\.so[^ ]*\).*/\1/p' "$workDir"/loader.* 2>/dev/null | sort -u)"
    fi
    [ -n "$loaded" ] || fail "no libSDL-1.2 found loaded in the game"
    [ "$(echo "$loaded" | wc -l)" -eq 1 ] || fail "more than one libSDL-1.2 loaded: $loaded"
    loaded="$(readlink -f "$loaded")"
    kind="$(sdlKind "$loaded")"
    [ "$kind" = "$sdlLibrary" ] && [ "$loaded" = "$expectedSdl" ] ||
        fail "the game loaded $loaded ($kind), not $expectedSdl ($sdlLibrary)"
    if [ "$sdlChecked" = 0 ]; then echo "SDL 1.2 ($sdlSource, $sdlLibrary): $loaded"; fi
    sdlChecked=1
}

gameRunning() { kill -0 "$gamePid" 2>/dev/null; }

# Plays on by nudging the ship with a random arrow every EVERY seconds until CHECK (a command and
# its arguments) holds, as it does once the game over is written; fails if the game ends instead
# or no game over comes within giveUpSeconds. The check comes right before each nudge: a nudge
# that reaches the final screen comes within its first second, which does not count as leaving.
nudgeUntil() {  # nudgeUntil EVERY CHECK...
    local every="$1" start=$SECONDS arrow arrows=(Up Down Left Right)
    shift
    while :; do
        sleep "$every"
        "$@" && return 0
        gameRunning || fail "the game ended at the game over instead of showing the final screen"
        [ $((SECONDS - start)) -lt "$giveUpSeconds" ] || fail "no game over within ${giveUpSeconds}s"
        arrow=${arrows[RANDOM % 4]}
        timeout 10 xdotool windowfocus "$gameWindow"
        timeout 10 xdotool keydown "$arrow"
        sleep "0.$((RANDOM % 8 + 2))"
        timeout 10 xdotool keyup "$arrow"
    done
}

# Waits for the game's visible window and stores its id in gameWindow.
waitForWindow() {
    local deadline=$((SECONDS + windowTimeout)) id
    while [ $SECONDS -lt $deadline ]; do
        gameRunning || fail "the game ended before its window appeared"
        id="$(timeout 10 xdotool search --onlyvisible --pid "$gamePid" 2>/dev/null | head -n 1)"
        if [ -n "$id" ]; then
            gameWindow="$id"
            checkSdlLibrary
            return 0
        fi
        sleep 0.2
    done
    fail "no window within ${windowTimeout}s"
}

# Waits for the game to end by itself and stores its exit status in gameStatus.
waitForExit() {
    local deadline=$((SECONDS + exitTimeout))
    while gameRunning; do
        [ $SECONDS -lt $deadline ] || fail "the game did not end within ${exitTimeout}s"
        sleep 0.1
    done
    wait "$gamePid"
    gameStatus=$?
    [ "$sdlChecked" = 1 ] || checkSdlLibrary
    releaseFocus
}

# sdl12-compat sets the X keyboard focus itself and, without a window manager, leaves it on its
# gone window: hand it back to the root so that later clients of this X server receive keys.
releaseFocus() {
    local root
    root="$(timeout 10 xwininfo -root 2>/dev/null | awk '/Window id:/ {print $4}')"
    [ -n "$root" ] && timeout 10 xdotool windowfocus "$root" >/dev/null 2>&1
    return 0
}

# Presses Escape in the game's window until the game ends; a key sent before the game
# listens is simply sent again.
pressEscapeUntilExit() {
    local window="$1" deadline=$((SECONDS + exitTimeout)) tick
    while gameRunning; do
        [ $SECONDS -lt $deadline ] || fail "Escape did not end the game within ${exitTimeout}s"
        timeout 10 xdotool windowfocus "$window" >/dev/null 2>&1
        timeout 10 xdotool key Escape >/dev/null 2>&1
        for tick in $(seq 20); do
            gameRunning || break
            sleep 0.1
        done
    done
    waitForExit
}

# Width and height of a window, as the X server reports them: "WIDTHxHEIGHT".
windowSize() {
    local which=(-id "$1")
    [ "$1" = root ] && which=(-root)
    xwininfo "${which[@]}" | awk '/^  Width:/ {w = $2} /^  Height:/ {h = $2} END {print w "x" h}'
}

# Ids of the mapped top-level windows made by the same X client as the given window: an X
# client's resource ids share their high bits (the low 21 bits are its own).
clientTopWindows() {
    local base=$(( $1 >> 21 )) id
    for id in $(xwininfo -root -children | awk '/^     0x/ {print $1}'); do
        [ $(( id >> 21 )) -eq "$base" ] || continue
        xwininfo -id "$id" | grep -q 'Map State: IsViewable' && echo "$id"
    done
}

# True when one of the game's mapped top-level windows covers the whole screen.
coversScreen() {
    local screen id
    screen="$(windowSize root)"
    for id in $(clientTopWindows "$1"); do
        [ "$(windowSize "$id")" = "$screen" ] && return 0
    done
    return 1
}

# Checks a file's content byte for byte against the expected text.
expectFile() {
    local file="$1" expected="$2" what="$3"
    if [ "$(cat "$file"; echo .)" != "$expected." ]; then
        fail "$what: expected $(printf '%q' "$expected"), got $(printf '%q' "$(cat "$file")")"
    fi
}

expectStatus() {
    [ "$gameStatus" = "$1" ] || fail "exit status $gameStatus, expected $1"
}
