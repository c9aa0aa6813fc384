#!/usr/bin/env bash
# Live games: a ranked game streamed as it is played, checked bundle by bundle, its entry made at
# its end from the server's own copy; and every way a stream can be bent refused at once: hurried,
# slowed, a gap, an overlap that differs, another address, two streams of one ticket, a stream
# silent past the limit, a flood of tiny bundles, a bundle too large; and the server killed with -9
# mid-stream, nothing it acknowledged lost; and a stream moving between two servers on one store.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

bot="${TILTSHOT_REPLAY_BOT:?set TILTSHOT_REPLAY_BOT to the tiltshot_replay_bot binary}"
streamer="${TILTSHOT_LIVE_STREAM:?set TILTSHOT_LIVE_STREAM to the tiltshot_live_stream binary}"
nowMs() { date +%s%3N; }

# ticketGame N [STYLE]: a ticket in token$N, its game (the bot's, from the ticket's seed) in game$N.tsr.
ticketGame() {
  curl -s -X POST "$url/api/tickets" >"$work/ticket$1.json"
  printf -v "token$1" '%s' "$(jq -r .ticket "$work/ticket$1.json")"
  "$bot" "$work/game$1.tsr" "$(jq -r .seed "$work/ticket$1.json")" "${2:-ram}" 1 >/dev/null
}
tokenOf() { jq -r .ticket "$work/ticket$1.json"; }
# bundle N AT LENGTH [curl options...]: bytes [AT, AT+LENGTH) of game N posted as one bundle.
bundle() {
  local n="$1" at="$2" length="$3"
  shift 3
  tail -c +$((at + 1)) "$work/game$n.tsr" | head -c "$length" >"$work/piece"
  request POST "/api/live?ticket=$(tokenOf "$n")&at=$at" --data-binary @"$work/piece" \
    -H 'Content-Type: application/octet-stream' "$@"
}
# The body of a streamer's last answer of 200.
lastAnswer() { grep '^200 ' "$1" | tail -n 1 | cut -d' ' -f2-; }
submitAfter() {  # submitAfter N NAME: the client's commit and submission, as today
  request POST "/api/commits?ticket=$(tokenOf "$1")&digest=$(sha256sum "$work/game$1.tsr" | cut -c1-64)"
  commitStatus="$status"
  submit "$work/game$1.tsr" "$2"
}

startServer --workers 2 --submissions-per-minute 1000 --trust-proxy 127.0.0.1 --watch-delay-ms 0 \
  --live-silence-ms 3000 --live-bundle-bytes 4096 --live-address-games 3

# An honest game, streamed in real time: listed while it plays, ranked at its end from the
# server's copy; the client's own commit and submission then answer for the same entry.
ticketGame 1
"$streamer" "$url" "$(tokenOf 1)" "$work/game1.tsr" name=alice >"$work/stream1" &
streaming=$!
for i in $(seq 1 100); do
  [ "$(curl -s "$url/api/live" | jq length)" = 1 ] && break
  sleep 0.1
done
expect "a game being played is listed" "alice number" "$(curl -s "$url/api/live" | jq -r '.[0] | "\(.name) \(.wave | type)"')"
expect "and counted" 1 "$(curl -s "$url/healthz" | jq .live)"
wait "$streaming"
expect "the honest stream is taken to its end" "0 ended" "$? $(lastAnswer "$work/stream1" | jq -r .state)"
liveId="$(lastAnswer "$work/stream1" | jq -r .id)"
request GET "/api/live/$liveId"
expect "its entry, ranked" "ended ranked 1" "$(field .state) $(field .list) $(field .rank)"
entry="$(field .game)"
expect "the entry made at once" "ranked" "$(curl -s "$url/api/games/$entry" | jq -r .list)"
submitAfter 1 alice
expect "the client's commit and game then answer for it" "200 200 $entry 1" \
  "$commitStatus $status $(field .id) $(field .rank)"
expect "no longer listed as played now" "0 0" "$(curl -s "$url/api/live" | jq length) $(curl -s "$url/healthz" | jq .live)"
curl -s "$url/api/live/$liveId/bytes" -o "$work/copy1"
expect "the server's copy is the recording's bytes" yes "$(cmp -s "$work/copy1" "$work/game1.tsr" && echo yes)"

# Hurried and slowed: cut within seconds of the bend, with the reason; the game, sent as today,
# then lists open with it. The slowed one would rank without the live check: its ends fit.
ticketGame 2
ticketGame 3
start3=$(nowMs)
"$streamer" "$url" "$(tokenOf 2)" "$work/game2.tsr" name=fast speed=3 >"$work/stream2" &
hurried=$!
"$streamer" "$url" "$(tokenOf 3)" "$work/game3.tsr" name=slow slow=1:30:0.5 >"$work/stream3"
code3=$?
cut3=$(($(nowMs) - start3))
wait "$hurried"
code2=$?
expect "a stream faster than real time is cut" "3 played faster than real time" \
  "$code2 $(grep -m1 '^409' "$work/stream2" | cut -d' ' -f2- | jq -r .error)"
expect "a slowed stretch is cut" "3 played slower than real time" \
  "$code3 $(grep -m1 '^409' "$work/stream3" | cut -d' ' -f2- | jq -r .error)"
expect "within 5 s of the slowing's start" yes "$([ "$cut3" -le 6500 ] && echo yes || echo "no: $cut3 ms")"
bundle 3 0 10
expect "a cut stream refuses what comes after" "410 played slower than real time" "$status $(field .error)"
submitAfter 3 slow
expect "the slowed game, sent, lists open with the reason" "open played slower than real time" \
  "$(field .list) $(field .reason)"

# A gap, and an overlap that differs, cut at once; an overlap that agrees is taken again.
ticketGame 4
bundle 4 0 100
expect "a first bundle" "200 100 live" "$status $(field .have) $(field .state)"
bundle 4 50 100
expect "an overlap that agrees is taken again" "200 150" "$status $(field .have)"
bundle 4 0 100 -H 'X-Real-IP: 10.0.0.9'
expect "a bundle from another address, an old one too, is refused" 403 "$status"
request POST "/api/live?ticket=$(tokenOf 4)&at=0" -H 'X-Real-IP: 10.0.0.9'
expect "and so is its probe" 403 "$status"
bundle 4 200 50
expect "a gap is cut" "409 150" "$status $(field .have)"
bundle 4 150 50
expect "and stays cut" 410 "$status"
ticketGame 5
bundle 5 0 100
printf 'X' | dd of="$work/game5.tsr" bs=1 seek=90 conv=notrunc 2>/dev/null
bundle 5 80 100
expect "an overlap that differs is cut" "409 100" "$status $(field .have)"

# Two streams of one ticket at once, different games from the same seed: one is cut, and the
# server's copy is never a mixture of the two.
ticketGame 6
cp "$work/ticket6.json" "$work/ticket7.json"
"$bot" "$work/game7.tsr" "$(jq -r .seed "$work/ticket6.json")" ram 1 pauses=1 >/dev/null
"$streamer" "$url" "$(tokenOf 6)" "$work/game6.tsr" name=one >"$work/stream6" &
one=$!
"$streamer" "$url" "$(tokenOf 7)" "$work/game7.tsr" name=two >"$work/stream7"
code7=$?
wait "$one"
code6=$?
expect "of two streams of one ticket, one is refused" yes "$([ "$code6" = 3 ] || [ "$code7" = 3 ] && echo yes)"
# One ticket, one live id: either stream's answers name it (the one refused at once has none).
id6="$(cat "$work/stream6" "$work/stream7" | grep -m1 '"id"' | cut -d' ' -f2- | jq -r .id)"
curl -s "$url/api/live/$id6/bytes" -o "$work/copy6"
size6=$(stat -c %s "$work/copy6")
mixed=yes
cmp -s "$work/copy6" <(head -c "$size6" "$work/game6.tsr") && mixed=no
cmp -s "$work/copy6" <(head -c "$size6" "$work/game7.tsr") && mixed=no
expect "the copy is one game's bytes" no "$mixed"
[ "$mixed" = no ] || { cat "$work/stream6" "$work/stream7"; cmp "$work/copy6" "$work/game6.tsr"; cmp "$work/copy6" "$work/game7.tsr"; }

# Silent past the limit: closed, its next bundle refused; the game still finished by its replay.
ticketGame 8
bundle 8 0 200
for i in $(seq 1 100); do
  [ "$(curl -s "$url/api/live" | jq length)" = 0 ] && break
  sleep 0.1
done
sleep 3.2  # the silence limit, passed on the server's clock
bundle 8 200 200
expect "a stream resumed after the silence limit is refused" "410 the stream went silent" "$status $(field .error)"
submitAfter 8 quiet
expect "and the game is still taken from its replay" "201 201" "$commitStatus $status"

# Gone silent on a table nobody reads: cut on the server's clock all the same, so its watchers
# hear that it ended (one game's own state reads sweep nothing).
ticketGame 17
bundle 17 0 200
quietId="$(field .id)"
for i in $(seq 1 300); do
  [ "$(curl -s "$url/api/live/$quietId" | jq -r .state)" = cut ] && break
  sleep 0.1
done
expect "a game gone silent is cut though nobody reads the list" "cut the stream went silent" \
  "$(curl -s "$url/api/live/$quietId" | jq -r '"\(.state) \(.reason)"')"

# A flood of tiny bundles: refused past what play sends, with Retry-After; a bundle past the size
# bound: 413.
ticketGame 9
refusedWith=""
for at in $(seq 0 59); do
  tail -c +$((at + 1)) "$work/game9.tsr" | head -c 1 >"$work/piece"
  code="$(curl -s -o /dev/null -D "$work/headers" -w '%{http_code}' --data-binary @"$work/piece" \
    "$url/api/live?ticket=$(tokenOf 9)&at=$at")"
  if [ "$code" = 429 ]; then refusedWith="$(grep -i '^retry-after:' "$work/headers" | tr -d '\r' | cut -d' ' -f2)"; break; fi
done
expect "a flood of tiny bundles is refused, with Retry-After" 1 "$refusedWith"
ticketGame 10
head -c 5000 /dev/zero >"$work/piece"
request POST "/api/live?ticket=$(tokenOf 10)&at=0" --data-binary @"$work/piece"
expect "a bundle past the size bound" 413 "$status"

# Streams from one address at once are bounded.
for n in 11 12 13; do ticketGame $n; bundle $n 0 50; done
expect "past the streams one address may have at once: 429 with Retry-After" 429 "$status"

# Killed with -9 mid-stream: every byte acknowledged is there after the restart, and the game
# goes on from the server's copy to its entry.
ticketGame 14
started=$(nowMs)
"$streamer" "$url" "$(tokenOf 14)" "$work/game14.tsr" name=phoenix upto=900 >"$work/stream14a"
acked="$(grep '^200' "$work/stream14a" | tail -n 1 | cut -d' ' -f2- | jq .have)"
# And one with only the start of its header kept, whose player then waits 3 s before playing: its
# pace is measured from its first frames, after the restart too.
ticketGame 16
bundle 16 0 12
kill -9 "$serverPid"
wait "$serverPid" 2>/dev/null
serverPid=""
startServer --workers 2 --trust-proxy 127.0.0.1 --watch-delay-ms 0 --live-address-games 10
"$streamer" "$url" "$(tokenOf 14)" "$work/game14.tsr" name=phoenix from=0 start=$started >"$work/stream14b"
expect "after kill -9, the server holds every acknowledged byte" "$acked" "$(head -n 1 "$work/stream14b" | cut -d' ' -f2- | jq .have)"
expect "and the game streams on to its end" ended "$(grep '^200' "$work/stream14b" | tail -n 1 | cut -d' ' -f2- | jq -r .state)"
request GET "/api/live/$(head -n 1 "$work/stream14b" | cut -d' ' -f2- | jq -r .id)"
expect "its entry ranked" ranked "$(field .list)"
"$streamer" "$url" "$(tokenOf 16)" "$work/game16.tsr" name=waiter from=0 start=$(($(jq -r .issued "$work/ticket16.json") + 3000)) \
  >"$work/stream16"
expect "a game begun a while after its ticket, opened before a restart, ends ranked" "12 ended" \
  "$(head -n 1 "$work/stream16" | cut -d' ' -f2- | jq .have) $(lastAnswer "$work/stream16" | jq -r .state)"

# Two servers on one store, the stream moving between them as a front would move it: each takes
# up from what the store holds, the one that held it before too.
"$server" --listen 127.0.0.1:0 --db "$storeUrl" --watch-delay-ms 0 --live-address-games 10 2>"$work/second.log" &
second=$!
for i in $(seq 1 600); do
  secondUrl="$(grep -m1 -o 'listening on 127\.0\.0\.1:[0-9]*' "$work/second.log")" && break
  sleep 0.1
done
secondUrl="http://${secondUrl#listening on }"
ticketGame 15
started=$(nowMs)
"$streamer" "$url" "$(tokenOf 15)" "$work/game15.tsr" name=relay upto=500 >"$work/stream15a"
"$streamer" "$secondUrl" "$(tokenOf 15)" "$work/game15.tsr" name=relay from=0 upto=1100 start=$started >"$work/stream15b"
"$streamer" "$url" "$(tokenOf 15)" "$work/game15.tsr" name=relay from=0 start=$started >"$work/stream15c"
expect "each server takes up where the other left the stream" "500 1100" \
  "$(head -n 1 "$work/stream15b" | cut -d' ' -f2- | jq .have) $(head -n 1 "$work/stream15c" | cut -d' ' -f2- | jq .have)"
expect "and the game ends ranked" "ended ranked" \
  "$(lastAnswer "$work/stream15c" | jq -r .state) $(curl -s "$secondUrl/api/live/$(lastAnswer "$work/stream15c" | jq -r .id)" | jq -r .list)"
kill "$second"
wait "$second" 2>/dev/null

finish
