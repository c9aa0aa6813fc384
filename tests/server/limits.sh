#!/usr/bin/env bash
# The server's limits, each answered with its status while the server goes on: the size cap (413),
# submissions per address (429), a full verification queue (503 with Retry-After), too many
# headers (431), a re-simulation over its processor time (422), a client that stops sending, and
# the open list kept to its best.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
keys="$replays/keys-game-over.tsr"

# Size: the keys game is 9486 bytes.
startServer --workers 1 --max-replay-bytes 4096 --submissions-per-minute 1000
submit "$keys" Ann
expect "over the size cap" "413 true" "$status $(field 'has("error")')"
status="$(curl -s -o /dev/null -w '%{http_code}' -H 'Transfer-Encoding: chunked' -H 'Content-Type: application/octet-stream' \
  --data-binary @"$keys" "$url/api/games?name=Ann")"
expect "over the size cap, chunked" 413 "$status"
# A body over the cap ends its connection with the 413: the rest of it is never read, so a request
# line hidden in its chunks reaches no route, and a request sent after the answer gets nothing.
port="${url##*:}"
smuggled=$'GET /api/games/smuggled HTTP/1.1\r\nHost: x\r\n\r\n'
{
  printf 'POST /api/games?name=Ann HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n'
  for chunk in 1 2 3; do
    printf '%x\r\n' $((3000 + ${#smuggled}))
    head -c 3000 /dev/zero | tr '\0' x
    printf '%s\r\n' "$smuggled"
  done
  printf '0\r\n\r\n'
} >"$work/kept"
# The first answer read whole before the next request goes.
cat >"$work/kept.sh" <<'EOF2'
exec 3<>"/dev/tcp/127.0.0.1/$1"
cat "$2" >&3
length=0
while IFS= read -r line <&3; do
  line="${line%$'\r'}"
  echo "$line"
  case "$line" in Content-Length:*) length="${line#*: }" ;; "") break ;; esac
done
head -c "$length" <&3 >/dev/null
printf 'GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n' >&3
cat <&3
EOF2
answers="$(timeout 30 bash "$work/kept.sh" "$port" "$work/kept" | grep -ao '^HTTP/1.1 [0-9]*' | cut -d' ' -f2 | tr '\n' ' ')"
expect "a connection after a body over the cap, then a request" "413 " "$answers"
expect "nothing in such a body is taken for a request" no "$(grep -q smuggled "$work/server.log" && echo yes || echo no)"
head -c 20000000 /dev/zero >"$work/huge"
status="$(curl -s -o /dev/null -w '%{http_code}' -H 'Content-Type: application/octet-stream' \
  --data-binary @"$work/huge" "$url/api/games?name=Ann")"
expect "far over the size cap" 413 "$status"
rm -f "$work/huge"
args=()
for i in $(seq 1 150); do args+=(-H "X-Filler-$i: $i"); done
request GET /healthz "${args[@]}"
expect "150 headers" 431 "$status"
request GET /api/games
expect "a table read after all that" "200 []" "$status $body"
# A client's connection serves many requests, and is ended once left idle.
reads=()
for i in $(seq 1 12); do reads+=(-o /dev/null "$url/api/games?top=1"); done
connects="$(curl -s -w '%{num_connects}\n' "${reads[@]}" | awk '{ n += $1 } END { print n }')"
expect "twelve reads on one connection" 1 "$connects"
exec 3<>"/dev/tcp/127.0.0.1/$port"
printf 'GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n' >&3
timeout 60 cat <&3 >/dev/null
expect "a connection left idle after its answer is ended" 0 "$?"
exec 3<&-
stopServer

storeStart
# Per address: the fourth submission in a minute is refused, refused ones counting too.
startServer --workers 1 --submissions-per-minute 3
# An empty file, not a missing one: newer curl sends nothing at all for a file it cannot read.
: >"$work/nothing"
submit "$work/nothing" Ann
head -c 100 /dev/zero >"$work/zeros"
for i in 1 2; do submit "$work/zeros" Ann; done
status="$(curl -s -o "$work/body" -D "$work/headers" -w '%{http_code}' --data-binary @"$keys" "$url/api/games?name=Ann")"
body="$(cat "$work/body")"
expect "the fourth submission in a minute" "429 true" "$status $(field 'has("error")')"
expect "it says when to try again" 1 "$(grep -ci '^Retry-After: 60' "$work/headers")"
request GET /api/games
expect "reads are not limited" "200 []" "$status $body"
stopServer

storeStart
# The queue: the only verifier is held stopped, so the first game waits in it and the next finds
# no room; let go, the first game is taken. Every verifier runs before the server listens, and
# /healthz says when the first game has reached it, so the second is sent only then.
startServer --workers 1 --queue 0
# A replay refused once is remembered: sent again it is answered without a verifier, even now.
{ head -c -3 "$keys"; printf '\xa6\x08\x03'; } >"$work/score-edited"
submit "$work/score-edited" Mallory
expect "an edited result" 422 "$status"
worker="$(pgrep -P "$serverPid" | head -n 1)"
expect "the one verifier runs once the server answers" yes "$([ -n "$worker" ] && echo yes)"
heldVerifiers+=("$worker")
kill -STOP "$worker"
curl -s -o "$work/first" -w '%{http_code}' -H 'Content-Type: application/octet-stream' \
  --data-binary @"$keys" "$url/api/games?name=First" >"$work/first-status" &
waiting=$!
waitVerifiers '.busy == 1'
expect "the first game is with the verifier" 0 "$?"
variant "$keys" "t0001" "$work/second.tsr"
busy="$(curl -s -o "$work/busy" -D "$work/busy-headers" -w '%{http_code}' -H 'Content-Type: application/octet-stream' \
  --data-binary @"$work/second.tsr" "$url/api/games?name=Second")"
expect "a submission with the queue full" 503 "$busy"
expect "it says when to try again" 1 "$(grep -ci '^Retry-After: [0-9]' "$work/busy-headers")"
submit "$work/score-edited" Mallory
expect "the edited result again, its verifier held and the queue full" 422 "$status"
letVerifiersGo
wait "$waiting"
expect "the waiting game, once the verifier goes on" 201 "$(cat "$work/first-status")"
stopServer

storeStart
# Processor time: the long game takes far more than 10 ms to re-simulate.
startServer --workers 1 --verify-seconds 0.01
for i in $(seq 1 100); do first="$(pgrep -P "$serverPid")"; [ -n "$first" ] && break; sleep 0.1; done
submit "$replays/long-stick.tsr" Ann
expect "a re-simulation over its time" "422 true" "$status $(field '.error | test("longer")')"
for i in $(seq 1 100); do now="$(pgrep -P "$serverPid")"; [ -n "$now" ] && [ "$now" != "$first" ] && break; sleep 0.1; done
expect "its verifier is replaced" yes "$([ -n "$now" ] && [ "$now" != "$first" ] && echo yes)"
stopServer

storeStart
# A client that sends half a request and stops is let go after the read timeout, and others are
# served meanwhile.
startServer --workers 1 --read-timeout 1
port="${url##*:}"
exec 3<>"/dev/tcp/127.0.0.1/$port"
printf 'POST /api/games?name=Slow HTTP/1.1\r\nHost: x\r\nContent-Length: 9486\r\n\r\nTILTS' >&3
request GET /healthz
expect "served while a client stalls" 200 "$status"
closed=no
timeout 60 cat <&3 >/dev/null && closed=yes
exec 3<&-
expect "the stalled client is let go" yes "$closed"
# One that trickles its replay a byte at a time, each pause under the read timeout, is let go once
# the whole replay has taken longer than the body timeout.
stopServer
startServer --workers 1 --read-timeout 5 --body-timeout 1
port="${url##*:}"
exec 3<>"/dev/tcp/127.0.0.1/$port"
printf 'POST /api/games?name=Slow HTTP/1.1\r\nHost: x\r\nContent-Length: 9486\r\n\r\n' >&3
( for i in $(seq 1 200); do printf 'x' 2>/dev/null >&3 || exit 0; sleep 0.3; done ) &
trickle=$!
answer="$(timeout 60 cat <&3)"
kill "$trickle" 2>/dev/null
wait "$trickle" 2>/dev/null
exec 3<&-
expect "a trickled replay is cut off" "408" "$(head -n 1 <<<"$answer" | grep -o 408)"
# A form-encoded body, as curl sends by default, is still a replay.
status="$(curl -s -o /dev/null -w '%{http_code}' --data-binary @"$keys" "$url/api/games?name=Curl")"
expect "a replay sent as curl sends it by default" 201 "$status"

# A flood of refusals is logged a few a second, the rest counted in one line: all of them told.
flood=()
for i in $(seq 1 300); do flood+=("$url/api/games?top=0"); done
curl -s -o /dev/null "${flood[@]}"
# On a busy machine the flood spans several seconds, each with a summary of its own: wait for all.
toldRefusals() {
  lines="$(grep -c '"GET /api/games" 400' "$work/server.log")"
  counted="$(sed -n 's/.* \([0-9]*\) more refusals in .*/\1/p' "$work/server.log" | awk '{n += $1} END {print n + 0}')"
}
for i in $(seq 1 300); do
  toldRefusals
  [ "$((lines + counted))" -ge 300 ] && break
  curl -s -o /dev/null "$url/healthz"
  sleep 0.1
done
expect "300 refusals, a few logged one by one ($lines) and the rest counted" 300 "$((lines + counted))"
expect "most not logged one by one" yes "$([ "$lines" -le 100 ] && echo yes)"

# The open list kept to its best one: each tie after it leaves the store with its replay, and the
# room it took is the table's again (room for two and a half games, five sent).
stopServer
storeStart
startServer --workers 1 --submissions-per-minute 1000 --open-list-keep 1 --table-bytes "$(($(stat -c %s "$keys") * 5 / 2))"
submit "$keys" Ann
expect "the best open game" "201 1" "$status $(field .rank)"
best="$(field .id)"
for tag in a b c d; do
  variant "$keys" "$tag" "$work/tie-$tag.tsr"
  submit "$work/tie-$tag.tsr" Bo
  expect "a tie ($tag) answered with its rank, past the one kept" "201 2" "$status $(field .rank)"
  request GET "/api/games/$(field .id)/replay"
  expect "its replay is not kept ($tag)" 404 "$status"
done
request GET '/api/games?list=open&top=100'
expect "the open list is the best game alone" "$best" "$(field '[.[].id] | join(" ")')"
finish
