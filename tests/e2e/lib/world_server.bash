# The world table's real server and games played for it, for the e2e scripts that play online;
# sourced after game_session.bash.

[ -n "${TILTSHOT_SERVER:-}" ] && [ -x "$TILTSHOT_SERVER" ] || { echo "SKIP: no tiltshot-server built here"; exit 77; }
# The scripts' requests go straight to the server they started.
export no_proxy='*' NO_PROXY='*'

serverPid=""
stopServer() {
    [ -n "$serverPid" ] || return 0
    kill "$serverPid" 2>/dev/null
    local i
    for i in $(seq 300); do kill -0 "$serverPid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$serverPid" 2>/dev/null
    wait "$serverPid" 2>/dev/null
    serverPid=""
}
trap 'stopServer; cleanup' EXIT

# startServer PORT [ARG...]: the real server over an SQLite table of the script's own
# ($workDir/table.db, kept between starts), on 127.0.0.1:PORT (0: any free port); url and port are
# its address once it answers.
startServer() {
    local want="$1"
    shift
    : >"$workDir/server.log"
    "$TILTSHOT_SERVER" --listen "127.0.0.1:$want" --db "sqlite:$workDir/table.db" --workers 1 "$@" 2>>"$workDir/server.log" &
    serverPid=$!
    local i line
    for i in $(seq 600); do
        line="$(grep -m1 -o 'listening on 127\.0\.0\.1:[0-9]*' "$workDir/server.log")"
        if [ -n "$line" ] && [ "$(curl -s --max-time 10 -o /dev/null -w '%{http_code}' "http://${line#listening on }/healthz")" = 200 ]; then
            url="http://${line#listening on }"
            port="${url##*:}"
            return 0
        fi
        kill -0 "$serverPid" 2>/dev/null || break
        sleep 0.1
    done
    fail "the server did not start: $(cat "$workDir/server.log")"
}

# expectLines FILE REGEX WHAT: the file's whole text, but for its last newline, matches the regex.
expectLines() {
    local text
    text="$(cat "$1")"
    [[ $text =~ ^$2$ ]] || fail "$3: $(printf '%q' "$text")"
}

# grewWithin FILE SIZE SECONDS: whether FILE grows past SIZE bytes within SECONDS.
grewWithin() {
    local tick
    for tick in $(seq $(($3 * 10))); do
        [ "$(stat -c %s "$1" 2>/dev/null || echo 0)" -gt "$2" ] && return 0
        sleep 0.1
    done
    return 1
}

# startPlay FILE: brings the game in the focused window into play. A game in play writes a checkpoint
# to its recording FILE each second of its clock; one on its start screen or paused writes nothing,
# and Space takes it on from either. So Space is pressed only after the file stood still a while,
# and play is taken as started once the file grew twice with no press between.
startPlay() {
    local size deadline=$((SECONDS + windowTimeout * 3)) grown=0 stillSeconds=15
    size="$(stat -c %s "$1" 2>/dev/null || echo 0)"
    timeout 10 xdotool windowfocus --sync "$gameWindow"
    timeout 10 xdotool key space
    while [ $grown -lt 2 ]; do
        [ $SECONDS -lt $deadline ] || fail "play did not start within $((windowTimeout * 3))s"
        gameRunning || fail "the game ended before play started"
        if grewWithin "$1" "$size" $stillSeconds; then
            grown=$((grown + 1))
            size="$(stat -c %s "$1")"
        else
            grown=0
            timeout 10 xdotool windowfocus --sync "$gameWindow"
            timeout 10 xdotool key space
        fi
    done
}

# playOut: the running game nudged until it ends by itself, within giveUpSeconds.
playOut() {
    local start=$SECONDS arrows=(Up Down Left Right) arrow
    while gameRunning; do
        [ $((SECONDS - start)) -lt "$giveUpSeconds" ] || fail "no game over within ${giveUpSeconds}s"
        arrow=${arrows[RANDOM % 4]}
        timeout 10 xdotool windowfocus --sync "$gameWindow" 2>/dev/null
        timeout 10 xdotool keydown "$arrow" 2>/dev/null
        sleep "0.$((RANDOM % 8 + 2))"
        timeout 10 xdotool keyup "$arrow" 2>/dev/null
        sleep 4
    done
    echo "the game over after $((SECONDS - start)) s"
    waitForExit
}
