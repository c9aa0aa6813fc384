#!/usr/bin/env bash
# -world: a game played online takes its seed from a ticket, is committed and sent at its end, and
# prints its rank after the score lines; one whose server is down plays all the same, says so once,
# ends as ever and keeps its replay, which lands in the open list once sent. Without -world the
# game opens no network socket at all.
#
#   world_table.sh          the short form: the game with its server down played to its game over
#                           on one life, in seconds
#   world_table.sh whole    two whole games played out in real time, one of them ranked (minutes),
#                           streamed as it is played through its server's stop and start
source "$(dirname "$0")/lib/game_session.bash"
games="${1:-short}"
case "$games" in short|whole) ;; *) fail "world_table.sh $games: expected no argument or whole" ;; esac

if [ -z "${TILTSHOT_SERVER:-}" ] || [ ! -x "$TILTSHOT_SERVER" ]; then
    echo "SKIP: no tiltshot-server built here"
    exit 77
fi
command -v strace >/dev/null || { echo "SKIP: no strace"; exit 77; }

giveUpSeconds=600   # a nudged ship loses its five lives in one to three minutes, on a busy machine
export SDL_AUDIODRIVER=dummy
export XDG_DATA_HOME="$workDir/data" HOME="$workDir/home"
mkdir -p "$HOME"
# The test's requests go straight to the server it started.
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

# startServer PORT: the real server over an SQLite table of the test's own, on 127.0.0.1:PORT (0: any
# free port); url is its address once it answers.
startServer() {
    : >"$workDir/server.log"
    "$TILTSHOT_SERVER" --listen "127.0.0.1:$1" --db "sqlite:$workDir/table.db" --workers 1 2>>"$workDir/server.log" &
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

# The game under strace, which notes every socket it makes and connects: as startGame, but
# gamePid is strace's (it ends with the game's status) and the window is found by the game's pid.
startTraced() {
    rm -f "$workDir"/loader.* "$workDir/trace"
    sdlChecked=0
    (cd "$TILTSHOT_DATA_DIR" && LD_LIBRARY_PATH="$sdlLibraryPath" LD_DEBUG=libs LD_DEBUG_OUTPUT="$workDir/loader" \
        exec strace -f -qq -e trace=socket,connect -o "$workDir/trace" "$TILTSHOT_BIN" "$@") \
        >"$workDir/stdout" 2>"$workDir/stderr" &
    gamePid=$!
    local deadline=$((SECONDS + windowTimeout)) child id
    while [ $SECONDS -lt $deadline ]; do
        gameRunning || fail "the game ended before its window appeared"
        child="$(pgrep -P "$gamePid" | head -n 1)"
        id="$([ -n "$child" ] && timeout 10 xdotool search --onlyvisible --pid "$child" 2>/dev/null | head -n 1)"
        if [ -n "$id" ]; then
            gameWindow="$id"
            checkSdlLibrary
            return 0
        fi
        sleep 0.2
    done
    fail "no window within ${windowTimeout}s"
}

scoreLines=$'Score: [0-9]+\nHigh level: [0-9]+'

# expectLines FILE REGEX WHAT: the file's whole text, but for its last newline, matches the regex.
expectLines() {
    local text
    text="$(cat "$1")"
    [[ $text =~ ^$2$ ]] || fail "$3: $(printf '%q' "$text")"
}

# Plays a moment and leaves with Escape.
playAndLeave() {
    timeout 10 xdotool windowfocus --sync "$gameWindow"
    timeout 10 xdotool key space
    pressEscapeUntilExit "$gameWindow"
    expectStatus 0
}

# 1. Without -world: the game's own lines, nothing else, and no network socket. The X server's
# socket is in the trace, so the trace did see the game's sockets.
startTraced -window -maxfps 30
playAndLeave
expectLines "$workDir/stdout" "$scoreLines" "stdout without -world"
[ ! -s "$workDir/stderr" ] || fail "stderr without -world: $(cat "$workDir/stderr")"
grep -q 'socket(AF_UNIX' "$workDir/trace" || fail "the trace saw no socket at all: $(cat "$workDir/trace")"
# SDL2 under sdl12-compat opens netlink sockets for device hot-plug: the kernel's, not a network.
if grep -E 'AF_INET|AF_PACKET' "$workDir/trace"; then fail "a network socket without -world"; fi
echo "without -world: no network socket"

# A port where nothing listens: the server's, once it is stopped.
startServer 0
deadUrl="$url"
stopServer

# 2. The server down: one line says why the game cannot be ranked, and the game goes on as ever.
startTraced -window -maxfps 30 -world "$deadUrl/"
playAndLeave
grep -q "AF_INET.*$port" "$workDir/trace" || fail "the trace saw no connection to the server's port"
[ "$(wc -l <"$workDir/stderr")" = 1 ] || fail "not one line on stderr: $(cat "$workDir/stderr")"
grep -q "^tiltshot: world table: no ticket from $deadUrl (.*); this game cannot be ranked" "$workDir/stderr" ||
    fail "stderr: $(cat "$workDir/stderr")"
expectLines "$workDir/stdout" "$scoreLines"$'\nWorld table: not sent \\(the game was left, not played out\\)' \
    "stdout after leaving"
echo "server down: $(cat "$workDir/stderr")"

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
# and play is taken as started once the file grew twice with no press between: a press the game
# took late, then a second one, would otherwise leave it paused for good.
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

# alive PID: the game is still running. Its pid alone is not enough: on a busy machine another
# process may have it minutes after the game ended.
gameBinary="$(readlink -f "$TILTSHOT_BIN")"
alive() {
    local exe
    exe="$(readlink "/proc/$1/exe" 2>/dev/null)" && [ "${exe% (deleted)}" = "$gameBinary" ]
}

# nudgeGame PID WINDOW: the ship of a game still running moved a moment by a random arrow; a ship
# left alone may never be rammed.
nudgeGame() {
    alive "$1" || return 0
    local arrows=(Up Down Left Right) arrow
    arrow=${arrows[RANDOM % 4]}
    timeout 10 xdotool windowfocus --sync "$2"
    timeout 10 xdotool keydown "$arrow"
    sleep "0.$((RANDOM % 8 + 2))"
    timeout 10 xdotool keyup "$arrow"
}

# checkOfflineGame: the game with its server down, once over: its status as ever, two lines (no
# ticket; not sent, and where its replay is).
checkOfflineGame() {
    waitForExit
    expectStatus 0
    grep -q "^tiltshot: world table: no ticket" "$workDir/stderr" || fail "offline stderr: $(cat "$workDir/stderr")"
    grep -q "^tiltshot: world table: the game could not be sent (.*); its replay is kept in $workDir/offline.tsr\$" \
        "$workDir/stderr" || fail "offline stderr: $(cat "$workDir/stderr")"
    [ "$(wc -l <"$workDir/stderr")" = 2 ] || fail "offline stderr: $(cat "$workDir/stderr")"
    expectLines "$workDir/stdout" "$scoreLines" "offline stdout"
}

# 3, short: the game with its server down, recorded to a file of the player's, played out on one
# life. (A game of one life is a test setting no server ranks: sending it is the whole form's.)
if [ "$games" = short ]; then
    export TILTSHOT_LIVES=1
    startGame -window -maxfps 20 -world "$deadUrl" -record "$workDir/offline.tsr"
    waitForWindow
    startPlay "$workDir/offline.tsr"
    start=$SECONDS
    while gameRunning; do
        [ $((SECONDS - start)) -lt "$giveUpSeconds" ] || fail "no game over within ${giveUpSeconds}s"
        nudgeGame "$gamePid" "$gameWindow"
        sleep 4
    done
    echo "the game over after $((SECONDS - start)) s"
    checkOfflineGame
    echo "PASS"
    exit 0
fi
# 3. Two games played out to their game over at once: one with its server down all along, recorded
# to a file of the player's; one online, under a name that needs encoding, whose start screen stood
# a while.
startGame -window -maxfps 20 -world "$deadUrl" -record "$workDir/offline.tsr"
waitForWindow
offlinePid=$gamePid
startPlay "$workDir/offline.tsr"
offlineWindow=$gameWindow
# The online game's server on a port of its own: the offline game's stays dead.
deadPort=$port
startServer 0
while [ "$port" = "$deadPort" ]; do stopServer; startServer 0; done
(cd "$TILTSHOT_DATA_DIR" && LD_LIBRARY_PATH="$sdlLibraryPath" exec "$TILTSHOT_BIN" -window -maxfps 20 -world "$url" -name 'Ann B&C') \
    >"$workDir/online.stdout" 2>"$workDir/online.stderr" &
onlinePid=$!
gamePid=$onlinePid
waitForWindow
# Its recording is the one file of the game's own.
deadline=$((SECONDS + windowTimeout))
until ownFile="$(ls "$XDG_DATA_HOME"/tiltshot/world-replays/game-*.tsr 2>/dev/null)" && [ -n "$ownFile" ]; do
    [ $SECONDS -lt $deadline ] || fail "the online game records nowhere"
    sleep 0.2
done
# The player reads the start screen long enough for the launch's ticket to be too old to rank
# (the server's slack and 2 % of a long game): play starts from a fresh one.
shown=$SECONDS
while [ $((SECONDS - shown)) -lt 25 ]; do
    gameRunning || fail "the online game ended on its start screen"
    sleep 0.5
done
startPlay "$ownFile"
onlineWindow=$gameWindow

# The ranked game streams as it is played: the table lists it while it goes on. Its server stopped
# a while and started again on the same table, the stream goes on from the server's copy.
# listedPast SECONDS: waits until the table lists the online game played past SECONDS; says them.
listedPast() {
    local deadline=$((SECONDS + 90)) listed
    while [ $SECONDS -lt $deadline ]; do
        listed="$(curl -s --max-time 10 "$url/api/live" |
            jq --argjson past "$1" '[.[] | select(.name == "Ann B&C") | .seconds] | max // empty | select(. > $past)')"
        [ -n "$listed" ] && { echo "$listed"; return 0; }
        alive "$onlinePid" || fail "the online game ended before the table listed it past $1 s"
        sleep 0.5
    done
    fail "the table never listed the online game past $1 s: $(curl -s --max-time 10 "$url/api/live")"
}
beforeCut="$(listedPast 3)"
stopServer
size="$(stat -c %s "$ownFile")"
grewWithin "$ownFile" $((size + 200)) 60 || fail "the online game stood still while its server was down"
startServer "$port"
afterCut="$(listedPast "$beforeCut")"
echo "streamed: listed at $beforeCut s, then its server stopped and started again, listed at $afterCut s"

# A third game, online to a table that is busy when it ends: its address has used its share of the
# verifiers' time (429, Retry-After), so the game's own recording must stay, named, to be sent later.
# It takes no live games: a stream it refuses is not heard of, and the game ends as without one.
"$TILTSHOT_SERVER" --listen 127.0.0.1:0 --db "sqlite:$workDir/busy.db" --workers 1 --address-verify-seconds 0.01 --live-games 0 \
    2>"$workDir/busy.log" &
busyServerPid=$!
trap 'kill "$busyServerPid" 2>/dev/null; stopServer; cleanup' EXIT
for i in $(seq 600); do
    busyUrl="$(grep -m1 -o 'listening on 127\.0\.0\.1:[0-9]*' "$workDir/busy.log")" && break
    sleep 0.1
done
busyUrl="http://${busyUrl#listening on }"
spent=""
for replay in long-stick no-free-slot stick-game-over keys-game-over; do
    spent="$(curl -s --max-time 60 -o /dev/null -w '%{http_code}' -H 'Content-Type: application/octet-stream' \
        --data-binary @"$(dirname "$0")/../replays/$replay.tsr" "$busyUrl/api/games?name=first")"
    [ "$spent" = 429 ] && break
done
[ "$spent" = 429 ] || fail "the busy table never answered 429: $(cat "$workDir/busy.log")"
mkdir -p "$workDir/busy-data"
(cd "$TILTSHOT_DATA_DIR" && XDG_DATA_HOME="$workDir/busy-data" LD_LIBRARY_PATH="$sdlLibraryPath" \
    exec "$TILTSHOT_BIN" -window -maxfps 20 -world "$busyUrl" -name Busy) >"$workDir/busy.stdout" 2>"$workDir/busy.stderr" &
busyPid=$!
gamePid=$busyPid
waitForWindow
deadline=$((SECONDS + windowTimeout))
until busyFile="$(ls "$workDir"/busy-data/tiltshot/world-replays/game-*.tsr 2>/dev/null)" && [ -n "$busyFile" ]; do
    [ $SECONDS -lt $deadline ] || fail "the busy table's game records nowhere"
    sleep 0.2
done
startPlay "$busyFile"
busyWindow=$gameWindow

start=$SECONDS
while alive "$offlinePid" || alive "$onlinePid" || alive "$busyPid"; do
    if [ $((SECONDS - start)) -ge "$giveUpSeconds" ]; then
        alive "$offlinePid" && fail "no game over within ${giveUpSeconds}s for the offline game"
        alive "$busyPid" && fail "no game over within ${giveUpSeconds}s for the busy table's game"
        fail "no game over within ${giveUpSeconds}s for the online game"
    fi
    nudgeGame "$offlinePid" "$offlineWindow"
    nudgeGame "$onlinePid" "$onlineWindow"
    nudgeGame "$busyPid" "$busyWindow"
    sleep 4
done
wait "$onlinePid"; onlineStatus=$?
wait "$busyPid"; busyStatus=$?
gamePid=""
echo "both games over after $((SECONDS - start)) s"

[ "$onlineStatus" = 0 ] || fail "the online game ended with $onlineStatus"
[ ! -s "$workDir/online.stderr" ] || fail "the online game said: $(cat "$workDir/online.stderr")"
expectLines "$workDir/online.stdout" "$scoreLines"$'\nWorld rank: [0-9]+ \\(ranked\\)' "the online game printed"
ranked="$(curl -s --max-time 30 "$url/api/games?top=10&list=ranked")"
onlineScore="$(sed -n 's/^Score: //p' "$workDir/online.stdout")"
echo "$ranked" | jq -e --argjson score "$onlineScore" \
    'any(.[]; .name == "Ann B&C" and .list == "ranked" and .score == $score)' >/dev/null ||
    fail "not in the ranked list: $ranked"
[ -z "$(ls -A "$XDG_DATA_HOME/tiltshot/world-replays")" ] ||
    fail "the sent game's own recording was left: $(ls "$XDG_DATA_HOME/tiltshot/world-replays")"
echo "online: $(tail -n 1 "$workDir/online.stdout")"

# The busy table's game: not final, so its own recording is kept whole and named; sent later
# (here to the other table), it is a game.
[ "$busyStatus" = 0 ] || fail "the busy table's game ended with $busyStatus"
grep -q "^tiltshot: world table: the game could not be sent (.*); its replay is kept in $busyFile\$" \
    "$workDir/busy.stderr" || fail "the busy table's game said: $(cat "$workDir/busy.stderr")"
expectLines "$workDir/busy.stdout" "$scoreLines" "the busy table's game printed"
answer="$(curl -s --max-time 60 -H 'Content-Type: application/octet-stream' --data-binary @"$busyFile" \
    "$url/api/games?name=Busy")"
echo "$answer" | jq -e '.name == "Busy"' >/dev/null || fail "the busy table's game sent later: $answer"
echo "busy table: $(cat "$workDir/busy.stderr")"

gamePid=$offlinePid
checkOfflineGame
# Sent later, the kept replay is the game: it lands in the open list.
answer="$(curl -s --max-time 60 -H 'Content-Type: application/octet-stream' \
    --data-binary @"$workDir/offline.tsr" "$url/api/games?name=later")"
echo "$answer" | jq -e '.list == "open" and (.reason | length > 0)' >/dev/null || fail "sent later: $answer"
echo "offline, sent later: $answer"
echo "PASS"
