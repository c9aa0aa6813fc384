#!/usr/bin/env bash
# The server killed with SIGKILL in the middle of two streams of submissions, then started again:
# every game answered 201 is there, none is there twice, the table reads whole, its verifiers
# went with it, and games sent again are each one entry.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
games=30
for i in $(seq -w 1 $games); do variant "$replays/keys-game-over.tsr" "k00$i" "$work/game$i.tsr"; done

# stream FIRST STEP LOG: every STEP-th game from FIRST, one "status id" line each, until the server
# stops answering.
stream() {
  local i code
  for i in $(seq -w "$1" "$2" $games); do
    code="$(curl -s -o "$work/stream$1.body" -w '%{http_code}' -H 'Content-Type: application/octet-stream' \
      --data-binary @"$work/game$i.tsr" "$url/api/games?name=P$i")"
    echo "$code $(jq -r .id "$work/stream$1.body" 2>/dev/null)" >>"$3"
    [ "$code" = 000 ] && return
  done
}

startServer --workers 2 --submissions-per-minute 100000
workers="$(pgrep -P "$serverPid" | paste -sd' ')"
: >"$work/a.log"
: >"$work/b.log"
stream 1 2 "$work/a.log" &
a=$!
stream 2 2 "$work/b.log" &
b=$!
for i in $(seq 1 1200); do
  [ "$(cat "$work/a.log" "$work/b.log" | grep -c '^201 ')" -ge 8 ] && break
  kill -0 "$a" 2>/dev/null || kill -0 "$b" 2>/dev/null || break
  sleep 0.05
done
kill -9 "$serverPid"
wait "$serverPid" 2>/dev/null
serverPid=""
wait "$a" "$b"
answered="$(cat "$work/a.log" "$work/b.log" | awk '$1 == 201 {print $2}' | sort)"
echo "answered 201 before the kill: $(wc -l <<<"$answered")"
expect "a stream was cut by the kill" yes "$(grep -q '^000' "$work/a.log" "$work/b.log" && echo yes)"
gone=no
for i in $(seq 1 100); do
  alive=0
  for w in $workers; do kill -0 "$w" 2>/dev/null && alive=1; done
  [ "$alive" = 0 ] && { gone=yes; break; }
  sleep 0.1
done
expect "the verifiers went with the server" yes "$gone"

if [ "$store" = sqlite ]; then
  expect "the SQLite file is whole" ok "$(sqlite3 "${storeUrl#sqlite:}" 'PRAGMA integrity_check')"
fi
startServer --workers 2 --submissions-per-minute 100000
request GET '/api/games?list=open&top=100'
stored="$(field '.[].id' | sort)"
expect "no game twice" "$(wc -l <<<"$stored")" "$(uniq <<<"$stored" | wc -l)"
missing="$(comm -23 <(echo "$answered") <(echo "$stored"))"
expect "every game answered 201 is there" "" "$missing"
for id in $answered; do
  request GET "/api/games/$id"
  [ "$status" = 200 ] || expect "game $id reads back" 200 "$status"
done
# All sent again: those kept are 200, the rest 201, and the table holds each once.
again=""
for i in $(seq -w 1 $games); do
  submit "$work/game$i.tsr" "P$i"
  again+="$status $(field .id)"$'\n'
done
wrong="$(awk 'NF' <<<"$again" | while read -r code id; do
  if grep -qx "$id" <<<"$stored"; then [ "$code" = 200 ] || echo "$id $code"; else [ "$code" = 201 ] || echo "$id $code"; fi
done)"
expect "games sent again: 200 if kept, else 201" "" "$wrong"
request GET '/api/games?list=open&top=100'
expect "each game once" "$games $games" "$(field length) $(field '[.[].id] | unique | length')"
finish
