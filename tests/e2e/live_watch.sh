#!/usr/bin/env bash
# -watch: the native game watches a game being played now at the real server, streamed in real
# time as a player's game streams (the replay bot's game from the server's ticket), in its window;
# it ends with the watched game's score lines and its rank, exit 0. Watched by its id once it has
# ended, it is caught up at once to the same end. With no game played now it says so and exits 1
# before a window opens. Then the same through the shipped front, its watchers held by nchan.
source "$(dirname "$0")/lib/game_session.bash"

for tool in "${TILTSHOT_SERVER:-}" "${TILTSHOT_LIVE_STREAM:-}" "${TILTSHOT_REPLAY_BOT:-}"; do
    if [ -z "$tool" ] || [ ! -x "$tool" ]; then
        echo "SKIP: the server, its stream tool or the replay bot is not built here"
        exit 77
    fi
done

export SDL_AUDIODRIVER=dummy
export XDG_DATA_HOME="$workDir/data" HOME="$workDir/home"
mkdir -p "$HOME"
export no_proxy='*' NO_PROXY='*'
exitTimeout=120

work="$workDir"
source "$(dirname "$0")/../server/front_lib.bash"
serverPid=""
streamPid=""
stopServer() {
    stopPids "$streamPid" "${frontPids[@]}" "$serverPid"
    serverPid=""
}
trap 'stopServer; cleanup' EXIT

# streamGame URL: a ticket from URL, the replay bot's game from its seed (its lines in
# played.lines), streamed there in real time; id is the live game's once it is listed at listUrl.
streamGame() {
    local answer ticket seed i
    answer="$(curl -s --max-time 10 -X POST "$1/api/tickets")"
    ticket="$(sed -n 's/.*"ticket": *"\([^"]*\)".*/\1/p' <<<"$answer")"
    seed="$(sed -n 's/.*"seed": *\([0-9]*\).*/\1/p' <<<"$answer")"
    [ -n "$ticket" ] && [ -n "$seed" ] || fail "no ticket: $answer"
    "$TILTSHOT_REPLAY_BOT" "$workDir/played.tsr" "$seed" ram 5 >"$workDir/played.lines"
    "$TILTSHOT_LIVE_STREAM" "$1" "$ticket" "$workDir/played.tsr" name=Cy >"$workDir/stream.log" 2>&1 &
    streamPid=$!
    id=""
    for i in $(seq 300); do
        id="$(curl -s --max-time 5 "$listUrl/api/live" | grep -o '"id": *"[0-9a-f]\{16\}"' | grep -o '[0-9a-f]\{16\}' | head -n 1)"
        [ -n "$id" ] && return 0
        sleep 0.1
    done
    fail "the streamed game was never listed: $(cat "$workDir/stream.log")"
}

# streamEnded: the stream was taken whole.
streamEnded() {
    wait "$streamPid" || fail "the stream was refused: $(cat "$workDir/stream.log")"
    streamPid=""
}

# The real server over an SQLite table of the test's own, on any free port of 127.0.0.1, its
# watchers served by the binary itself (no front), two seconds behind.
: >"$workDir/server.log"
"$TILTSHOT_SERVER" --listen 127.0.0.1:0 --db "sqlite:$workDir/table.db" --workers 1 --watch-delay-ms 2000 \
    2>>"$workDir/server.log" &
serverPid=$!
url=""
for i in $(seq 600); do
    line="$(grep -m1 -o 'listening on 127\.0\.0\.1:[0-9]*' "$workDir/server.log")"
    if [ -n "$line" ] && [ "$(curl -s --max-time 10 -o /dev/null -w '%{http_code}' "http://${line#listening on }/healthz")" = 200 ]; then
        url="http://${line#listening on }"
        break
    fi
    kill -0 "$serverPid" 2>/dev/null || break
    sleep 0.1
done
[ -n "$url" ] || fail "the server did not start: $(cat "$workDir/server.log")"

# 1. Nothing played now: one line, exit 1, no window.
(cd "$TILTSHOT_DATA_DIR" && exec "$TILTSHOT_BIN" -window -watch "$url") >"$workDir/stdout" 2>"$workDir/stderr"
gameStatus=$?
expectStatus 1
[ ! -s "$workDir/stdout" ] || fail "stdout with nothing to watch"
expectFile "$workDir/stderr" "tiltshot: -watch: no game is being played now at $url"$'\n' "stderr with nothing to watch"
# A game that is not being played, asked for by its id: said so, in the server's words.
(cd "$TILTSHOT_DATA_DIR" && exec "$TILTSHOT_BIN" -window -watch "$url/0123456789abcdef") >"$workDir/stdout" 2>"$workDir/stderr"
gameStatus=$?
expectStatus 1
expectFile "$workDir/stderr" \
    "tiltshot: -watch: game 0123456789abcdef cannot be watched from $url (no such game is being played now)"$'\n' \
    "stderr for a game not being played"

# 2. A game streamed as it is played, watched from its start.
listUrl="$url"
streamGame "$url"
startGame -window -watch "$url"
waitForWindow
waitForExit
expectStatus 0
streamEnded
expectLines "$workDir/stdout" "$(cat "$workDir/played.lines")"$'\nWorld rank: 1 \\(ranked\\)' "the watched game's lines"
[ ! -s "$workDir/stderr" ] || fail "stderr while watching: $(cat "$workDir/stderr")"
echo "watched live: $(tr '\n' ' ' <"$workDir/stdout")"

# 3. The same game by its id, now ended: caught up at once to the same end.
startGame -window -watch "$url/$id"
waitForExit
expectStatus 0
expectLines "$workDir/stdout" "$(cat "$workDir/played.lines")"$'\nWorld rank: 1 \\(ranked\\)' "the ended game's lines"
echo "watched by its id after its end: $(tr '\n' ' ' <"$workDir/stdout")"

# 4. Through the shipped front: the server, started again on its port to publish to the front's
# nchan, streams there; the front holds the watcher and answers the list and the bytes from it.
if [ ! -x "$nginxBin" ] || [ ! -f "$nchan" ]; then
    echo "PASS (the front's part left out: no nginx with nchan here)"
    exit 0
fi
startFront one
kill "$serverPid"
wait "$serverPid" 2>/dev/null
: >"$workDir/server.log"
"$TILTSHOT_SERVER" --listen "${url#http://}" --db "sqlite:$workDir/table.db" --workers 1 --watch-delay-ms 2000 \
    --trust-proxy 127.0.0.1 --live-publish "$pub" 2>>"$workDir/server.log" &
serverPid=$!
for i in $(seq 600); do
    [ "$(curl -s --max-time 10 -o /dev/null -w '%{http_code}' "$sub/healthz")" = 200 ] && break
    kill -0 "$serverPid" 2>/dev/null || fail "the server did not start again: $(cat "$workDir/server.log")"
    sleep 0.1
done
listUrl="$sub"
streamGame "$sub"
startGame -window -watch "$sub"
waitForWindow
waitForExit
expectStatus 0
streamEnded
expectLines "$workDir/stdout" "$(cat "$workDir/played.lines")"$'\nWorld rank: [0-9]+ \\(ranked\\)' "the lines watched through the front"
grep -q "GET /api/live/$id/sub HTTP/1.1\" 200 " "$work/one/access.log" ||
    fail "no message came through nchan: $(grep "/sub" "$work/one/access.log")"
echo "watched through the front: $(tr '\n' ' ' <"$workDir/stdout")"
echo "PASS"
