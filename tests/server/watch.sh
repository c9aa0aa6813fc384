#!/usr/bin/env bash
# Watching live games through the shipped front: nchan holds the watchers, the publisher listener
# takes messages from this machine alone, a joiner gets the oldest message kept, and floods of
# subscriptions, watchers that never read and publishes from outside cost nobody else anything.
# Then two fronts over one Redis: a watcher on one sees what was published through the other.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/front_lib.bash"
if [ ! -x "$nginxBin" ] || [ ! -f "$nchan" ] || [ ! -x "$redisBin" ]; then
  echo "SKIP: needs nginx, libnginx-mod-nchan and redis-server (tools/setup.sh server-tests)"; exit 77
fi

redisPid=""
trap 'for p in "${frontPids[@]}"; do kill "$p" 2>/dev/null; done; [ -z "$redisPid" ] || kill "$redisPid" 2>/dev/null
  cleanUp' EXIT

startServer --workers 1 --trust-proxy 127.0.0.1
# Without a front the server answers a watcher itself, in the front's shape.
request GET /api/live/0123456789abcdef/sub
expect "the server alone: a game not being played answered as the front does" \
  '404 {"error":"no such game is being played now"}' "$status $(cat "$work/body")"

# publish PUB ID BODY: the status of one message published.
publish() { curl -s -o /dev/null -w '%{http_code}' -H 'Content-Type: application/json' --data-binary "$3" "$1/$2"; }
# watchers PUB ID: nchan's count of the channel's subscribers; "none" for a channel it does not hold.
watchers() { curl -s -H 'Accept: application/json' "$1/$2" | jq -r '.subscribers' 2>/dev/null | grep . || echo none; }
# poll SUB ID [curl options]: one long-poll; the answer's status, Last-Modified, Etag and body in
# status, lastModified, etag and body.
poll() {
  local sub="$1" id="$2"
  shift 2
  status="$(curl -s -D "$work/poll.head" -o "$work/poll.body" -w '%{http_code}' "$@" "$sub/api/live/$id/sub")"
  lastModified="$(tr -d '\r' <"$work/poll.head" | sed -n 's/^Last-Modified: //Ip')"
  etag="$(tr -d '\r' <"$work/poll.head" | sed -n 's/^Etag: //Ip')"
  body="$(cat "$work/poll.body")"
}
# next SUB ID [curl options]: the message after the last one poll answered.
next() { local s="$1" i="$2"; shift 2; poll "$s" "$i" -H "If-Modified-Since: $lastModified" -H "If-None-Match: $etag" "$@"; }

startFront one
echo "the front on $sub, its publisher at $pub"
game=0123456789abcdef

# Only this machine publishes: the public listener has no publisher, and the publisher's own
# listener refuses any address but 127.0.0.1's. None of it makes the channel.
outside=(
  # what                                        status  curl options                   url
  "a POST to the public subscriber"             404     ""                             "$sub/api/live/$game/sub"
  "a POST to the publisher's path, publicly"    404     ""                             "$sub/pub/$game"
  "a POST to the joiners' own path, publicly"   404     ""                             "$sub/api/live/$game/join"
  "a POST to the publisher from 127.0.0.2"      403     "--interface 127.0.0.2"        "$pub/$game"
)
for ((c = 0; c < ${#outside[@]}; c += 4)); do
  # shellcheck disable=SC2086
  code="$(curl -s -o /dev/null -w '%{http_code}' ${outside[c + 2]} -H 'Content-Type: application/json' \
    --data-binary '{"end": true, "cut": "forged"}' "${outside[c + 3]}")"
  expect "${outside[c]}: refused" "${outside[c + 1]}" "$code"
done
expect "no channel was made from outside" none "$(watchers "$pub" "$game")"

# A game not being played: answered at once as the servers answer a game they do not know, not
# held for the long-poll's 30 s, through the flood's limit too.
start=$SECONDS
poll "$sub" "$game" --max-time 10
expect "a subscription to a game not being played: no such game, saying so" \
  '404 application/json {"error":"no such game is being played now"}' \
  "$status $(tr -d '\r' <"$work/poll.head" | sed -n 's/^Content-Type: //Ip') $body"
expect "at once" yes "$([ $((SECONDS - start)) -le 2 ] && echo yes)"
request GET "/api/live/zz23456789abcdef/sub"
expect "an id that is no live game's goes to the servers, which know no such game" 404 "$status"

# A joiner gets the oldest message kept, then each after it in order, one a poll; a message
# published while it waits is answered at once.
for at in 0 10 20; do publish "$pub" "$game" "{\"at\": $at, \"bytes\": \"AAAA\"}" >/dev/null; done
seen=""
poll "$sub" "$game"
seen+="$(jq -r .at <<<"$body") "
next "$sub" "$game"
seen+="$(jq -r .at <<<"$body") "
next "$sub" "$game"
seen+="$(jq -r .at <<<"$body") "
expect "a joiner gets the messages from the oldest, in order" "0 10 20 " "$seen"
next "$sub" "$game" --max-time 10 >/dev/null &
waiting=$!
for i in $(seq 1 50); do [ "$(watchers "$pub" "$game")" = 1 ] && break; sleep 0.1; done
expect "a watcher waiting for the next message is counted" 1 "$(watchers "$pub" "$game")"
publish "$pub" "$game" '{"at": 30, "bytes": "AAAA"}' >/dev/null
wait "$waiting"
expect "the message published while it waited is its answer" "200 30" "$(cat "$work/poll.head" | head -n1 | cut -d' ' -f2) $(jq -r .at "$work/poll.body")"
# The watcher's JSON arrives as the server sent it; EventSource has it too.
expect "as JSON" "application/json" "$(tr -d '\r' <"$work/poll.head" | sed -n 's/^Content-Type: //Ip')"
events="$(curl -s -N --max-time 2 -H 'Accept: text/event-stream' "$sub/api/live/$game/sub")"
expect "an EventSource watcher gets the kept messages too" 4 "$(grep -c '^data: {"at"' <<<"$events")"
# The channel keeps a few: a joiner after 40 messages starts at the ninth.
long=00000000000000b1
for i in $(seq 1 40); do publish "$pub" "$long" "{\"at\": $i, \"bytes\": \"\"}" >/dev/null; done
poll "$sub" "$long"
expect "a channel keeps the last 32 messages" 9 "$(jq -r .at <<<"$body")"

# The server's own publisher through this front: held for its delay, then watched here, and the
# front's count of watchers read back.
if [ -n "${TILTSHOT_SERVER_UNIT_TESTS:-}" ]; then
  TILTSHOT_TEST_LIVE_PUBLISH="$pub" TILTSHOT_TEST_LIVE_FRONT="${sub#http://}" \
    "$TILTSHOT_SERVER_UNIT_TESTS" --gtest_filter=LiveFanout.ThroughTheFront >"$work/through.log" 2>&1
  expect "the server's publisher through the front" 0 "$?"
  grep -q '\[  SKIPPED \]' "$work/through.log" && { echo "FAIL: it skipped"; failures=$((failures + 1)); }
  grep -q '\[  FAILED  \]' "$work/through.log" && cat "$work/through.log"
fi

# A game streamed to a server that publishes through this front: a watcher on the front sees it
# from its first byte to its end, never sooner than the delay after the player sent it, and the
# server counts the watcher from the front.
bot="${TILTSHOT_REPLAY_BOT:-}"
streamer="${TILTSHOT_LIVE_STREAM:-}"
if [ -x "$bot" ] && [ -x "$streamer" ]; then
  firstPid="$serverPid"
  firstUrl="$url"
  firstLog="$work/first-server.log"
  cp "$work/server.log" "$firstLog"
  serverPid=""
  startServer --workers 1 --live-publish "$pub" --watch-delay-ms 2000
  curl -s -X POST "$url/api/tickets" >"$work/ticket.json"
  "$bot" "$work/streamed.tsr" "$(jq -r .seed "$work/ticket.json")" ram 1 >/dev/null
  : >"$work/stream"
  streamStart=$(date +%s%3N)
  "$streamer" "$url" "$(jq -r .ticket "$work/ticket.json")" "$work/streamed.tsr" name=ann log="$work/sent" >"$work/stream" &
  streaming=$!
  for i in $(seq 1 100); do grep -q '^200 ' "$work/stream" && break; sleep 0.05; done
  liveId="$(grep -m1 '^200 ' "$work/stream" | cut -d' ' -f2- | jq -r .id)"
  : >"$work/watched"
  lastModified=""
  etag=""
  for i in $(seq 1 1200); do
    if [ -z "$etag" ]; then poll "$sub" "$liveId" --max-time 40; else next "$sub" "$liveId" --max-time 40; fi
    case "$status" in
      200) echo "$(date +%s%3N) $body" >>"$work/watched"; jq -e .end <<<"$body" >/dev/null && break ;;
      404) sleep 0.05 ;;
      408) ;;
      *) echo "FAIL: the watcher was answered $status"; failures=$((failures + 1)); break ;;
    esac
  done &
  watcher=$!
  # A long-poll watcher is counted only while it waits, between its polls not: an EventSource one,
  # once the game's channel is there, stays subscribed whenever the front is asked.
  counted=0
  held=""
  for i in $(seq 1 100); do
    if [ -z "$held" ] && [ -s "$work/watched" ]; then
      curl -s -N -H 'Accept: text/event-stream' --max-time 30 "$sub/api/live/$liveId/sub" >/dev/null &
      held=$!
    fi
    counted="$(curl -s "$url/api/live" | jq -r '.[0].watchers // 0' 2>/dev/null)"
    [ "${counted:-0}" -ge 1 ] 2>/dev/null && break
    sleep 0.1
  done
  [ -z "$held" ] || { kill "$held" 2>/dev/null; wait "$held" 2>/dev/null; }
  expect "the server lists the game with the front's count of its watchers" yes \
    "$([ "${counted:-0}" -ge 1 ] 2>/dev/null && echo yes || echo "no: $counted")"
  wait "$streaming"
  expect "the game streamed to its end" 0 "$?"
  # When the player sent the last bundle, by the player's own clock.
  streamEnd="$(tail -n1 "$work/sent" | cut -d' ' -f2)"
  wait "$watcher"
  : >"$work/seen.tsr"
  while read -r ms message; do
    at="$(jq -r '.at // empty' <<<"$message")"
    [ -n "$at" ] && jq -r .bytes <<<"$message" | base64 -d |
      dd of="$work/seen.tsr" seek="$at" oflag=seek_bytes conv=notrunc status=none
  done <"$work/watched"
  expect "the watcher saw the game's bytes, all of them" same "$(cmp -s "$work/seen.tsr" "$work/streamed.tsr" && echo same)"
  expect "and its end, as ranked" "ranked 1" "$(tail -n1 "$work/watched" | cut -d' ' -f2- | jq -r '"\(.list) \(.rank)"')"
  # A joiner after the end, while the channel still holds messages: they come, through the end.
  lastModified=""
  etag=""
  joined=""
  for i in $(seq 1 100); do
    if [ -z "$etag" ]; then poll "$sub" "$liveId" --max-time 5; else next "$sub" "$liveId" --max-time 5; fi
    [ "$status" = 200 ] || break
    jq -e .end <<<"$body" >/dev/null && { joined="$(jq -r '"\(.list) \(.rank)"' <<<"$body")"; break; }
  done
  expect "a joiner after the end gets the kept messages through the end" "ranked 1" "$joined"
  firstSeen="$(head -n1 "$work/watched" | cut -d' ' -f1)"
  endSeen="$(tail -n1 "$work/watched" | cut -d' ' -f1)"
  expect "its first bytes no sooner than 2 s after they were sent ($((firstSeen - streamStart)) ms)" yes \
    "$([ $((firstSeen - streamStart)) -ge 2000 ] && echo yes)"
  expect "its end no sooner than 2 s after the last bundle ($((endSeen - streamEnd)) ms)" yes \
    "$([ $((endSeen - streamEnd)) -ge 1900 ] && echo yes)"
  stopServer
  serverPid="$firstPid"
  url="$firstUrl"
  cp "$firstLog" "$work/server.log"
fi

# A watcher that never reads: its messages stop being written, and the front drops it within its
# send timeout rather than holding the messages for it.
stuck=00000000000000b2
publish "$pub" "$stuck" '{"at": 0, "bytes": ""}' >/dev/null
exec {stuckFd}<>"/dev/tcp/127.0.0.1/${sub##*:}"
printf 'GET /api/live/%s/sub HTTP/1.1\r\nHost: stuck\r\nAccept: text/event-stream\r\n\r\n' "$stuck" >&"$stuckFd"
for i in $(seq 1 50); do [ "$(watchers "$pub" "$stuck")" = 1 ] && break; sleep 0.1; done
expect "the watcher that never reads is subscribed" 1 "$(watchers "$pub" "$stuck")"
printf '{"at": 1, "bytes": "%s"}' "$(head -c 45000 /dev/urandom | base64 -w0)" >"$work/big.json"
for i in $(seq 1 300); do
  curl -s -o /dev/null -H 'Content-Type: application/json' --data-binary @"$work/big.json" "$pub/$stuck"
done
start=$SECONDS
for i in $(seq 1 300); do [ "$(watchers "$pub" "$stuck")" = 0 ] && break; sleep 0.1; done
expect "13 MB later, it is dropped within 30 s (took $((SECONDS - start)) s)" 0 "$(watchers "$pub" "$stuck")"
exec {stuckFd}<&-

# 100,000 subscriptions from one address, 64 at a time: refused past a burst, while a watcher
# at another address gets a message published amid them at once and the table is read.
flood=00000000000000b3
publish "$pub" "$flood" '{"at": 0, "bytes": ""}' >/dev/null
poll "$sub" "$flood"
curl -s --parallel --parallel-max 64 --max-time 5 --interface 127.0.0.7 -o /dev/null -w '%{http_code}\n' \
  "$sub/api/live/$flood/sub?[1-100000]" 2>/dev/null >"$work/flood.codes" &
flooder=$!
for i in $(seq 1 100); do [ "$(wc -l <"$work/flood.codes")" -ge 5000 ] && break; sleep 0.05; done
next "$sub" "$flood" --interface 127.0.0.8 --max-time 10 &
honest=$!
for i in $(seq 1 50); do [ "$(watchers "$pub" "$flood")" -ge 1 ] 2>/dev/null && break; sleep 0.1; done
published=$(date +%s%N)
publish "$pub" "$flood" '{"at": 1, "bytes": ""}' >/dev/null
wait "$honest"
took=$((($(date +%s%N) - published) / 1000000))
expect "the other address's watcher has the message amid the flood" 1 "$(jq -r .at "$work/poll.body")"
expect "within a second ($took ms)" yes "$([ "$took" -le 1000 ] && echo yes)"
top="$(curl -s -o /dev/null -w '%{http_code}' --interface 127.0.0.9 "$sub/api/games?top=10")"
expect "the top read amid the flood" 200 "$top"
wait "$flooder"
expect "all 100,000 answered" 100000 "$(wc -l <"$work/flood.codes")"
expect "all but a burst refused 429" yes \
  "$(awk '$1 == 429 {n++} END {print (n >= 99800 ? "yes" : "no: " n)}' "$work/flood.codes")"

# Two fronts over one Redis: a game published through one is watched on the other, a joiner there
# from the oldest message and a waiting watcher there as soon as it is published.
redisPort=""
for try in $(seq 1 20); do
  redisPort=$((20000 + RANDOM % 30000))
  "$redisBin" --bind 127.0.0.1 --port "$redisPort" --save '' --appendonly no --dir "$work" \
    --logfile "$work/redis.log" &
  redisPid=$!
  for i in $(seq 1 50); do
    grep -q 'Ready to accept connections' "$work/redis.log" 2>/dev/null && break 2
    kill -0 "$redisPid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$redisPid" 2>/dev/null
  wait "$redisPid" 2>/dev/null
  redisPid=""
done
[ -n "$redisPid" ] || { echo "FAIL: redis-server did not start"; exit 1; }
startFront a "$redisPort"
pubA="$pub"
startFront b "$redisPort"
subB="$sub"
shared=00000000000000c1
code=""
# nchan connects to Redis as it starts: publishing is refused until it has.
for i in $(seq 1 100); do
  code="$(publish "$pubA" "$shared" '{"at": 0, "bytes": "AAAA"}')"
  [ "$code" = 201 ] || [ "$code" = 202 ] && break
  sleep 0.1
done
expect "published through front a" yes "$([ "$code" = 201 ] || [ "$code" = 202 ] && echo yes)"
for i in $(seq 1 100); do
  poll "$subB" "$shared" --max-time 5
  [ "$status" = 200 ] && break
  sleep 0.1
done
expect "a joiner on front b gets it" "200 0" "$status $(jq -r .at <<<"$body")"
next "$subB" "$shared" --max-time 10 >/dev/null &
waiting=$!
for i in $(seq 1 50); do [ "$(watchers "$pubA" "$shared")" = 1 ] && break; sleep 0.1; done
expect "front a counts front b's watcher" 1 "$(watchers "$pubA" "$shared")"
publish "$pubA" "$shared" '{"end": true, "game": "g", "rank": 3, "list": "ranked", "score": 10, "wave": 2}' >/dev/null
wait "$waiting"
expect "front b's waiting watcher gets the end published through a" true "$(jq -r .end "$work/poll.body")"

finish
