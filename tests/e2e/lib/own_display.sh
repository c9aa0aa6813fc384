#!/usr/bin/env bash
# Runs a test (the command and its arguments) under an X server of its own, so that tests driving
# windows run side by side: a key one test sends never reaches another's game or full-screen grab.
# The screen is the test run's own (1280x1024, depth 24), with no window manager. Xvfb picks the
# first free display itself (-displayfd), so servers started at the same moment never collide.
# The test also gets a data folder of its own (XDG_DATA_HOME), where games write their tables.
set -u
dir="$(mktemp -d)"
xvfbPid=""
cleanup() {
    if [ -n "$xvfbPid" ]; then
        kill "$xvfbPid" 2>/dev/null
        wait "$xvfbPid" 2>/dev/null
    fi
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# -noreset: the server would otherwise refuse connections for a moment whenever its last client leaves.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$dir/displayfd" >"$dir/xvfb.log" 2>&1 &
xvfbPid=$!
number=""
deadline=$((SECONDS + 60))   # generous for a loaded machine
until [ -n "$number" ]; do
    if ! kill -0 "$xvfbPid" 2>/dev/null || [ $SECONDS -ge $deadline ]; then
        echo "FAIL: Xvfb gave no display: $(cat "$dir/xvfb.log")" >&2
        exit 1
    fi
    sleep 0.05
    number="$(head -n 1 "$dir/displayfd" 2>/dev/null)"
done
export DISPLAY=":$number"
unset XAUTHORITY   # the test run's cookie is for its own server, not this one
export XDG_DATA_HOME="$dir/data"
mkdir -p "$XDG_DATA_HOME"
"$@"
