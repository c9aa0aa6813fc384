#!/usr/bin/env bash
# Two servers on different ports over one store, as behind a load balancer: games sent to both at
# once, some to both at the same moment, make one table with no game twice, the same from either
# server, and every rank agrees with it.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# The first server is this script's to stop; lib.sh stops the second and the store.
firstPid=""
trap '[ -z "$firstPid" ] || kill "$firstPid" 2>/dev/null; cleanUp' EXIT
limits=(--workers 2 --submissions-per-minute 100000 --address-games 100)
startServer "${limits[@]}"
firstPid="$serverPid"
first="$url"
serverPid=""
startServer "${limits[@]}"
second="$url"
expect "two servers on two ports" different "$([ "$first" != "$second" ] && echo different)"

# Sixteen games: two results, eight replays of each.
games=16
for i in $(seq 1 $games); do
  base="$replays/keys-game-over.tsr"
  [ $((i % 2)) = 0 ] && base="$replays/stick-game-over.tsr"
  variant "$base" "$(printf 's%04d' "$i")" "$work/game$i.tsr"
done

# Each game goes to both servers at the same moment, and all games at once: answers to
# answers/GAME.SERVER as "STATUS ID RANK".
mkdir -p "$work/answers"
sendTo() {  # sendTo URL GAME SERVER
  curl -s -o "$work/answers/$2.$3.json" -w '%{http_code}' -H 'Content-Type: application/octet-stream' \
    --data-binary @"$work/game$2.tsr" "$1/api/games?name=p$2" >"$work/answers/$2.$3.status"
}
senders=()
for i in $(seq 1 $games); do
  sendTo "$first" "$i" a &
  senders+=($!)
  sendTo "$second" "$i" b &
  senders+=($!)
done
wait "${senders[@]}"

created=0
taken=0
for i in $(seq 1 $games); do
  statuses="$(cat "$work/answers/$i.a.status") $(cat "$work/answers/$i.b.status")"
  case "$statuses" in
    "201 200" | "200 201") created=$((created + 1)) ;;
  esac
  idA="$(jq -r .id "$work/answers/$i.a.json")"
  idB="$(jq -r .id "$work/answers/$i.b.json")"
  [ "$idA" = "$idB" ] && [ "$idA" = "$(gameId "$work/game$i.tsr")" ] && taken=$((taken + 1))
done
expect "each game sent to both servers at once: one 201 and one 200" "$games" "$created"
expect "both answered with the game's id" "$games" "$taken"

# One table, from either server.
request GET '/api/games?list=open&top=100'
fromSecond="$body"
url="$first"
request GET '/api/games?list=open&top=100'
expect "either server shows the same table" "$fromSecond" "$body"
expect "every game once" "$games $games" "$(field 'length') $(field '[.[].id] | unique | length')"
expect "best first" true "$(field '[.[].score] as $s | $s == ($s | sort | reverse)')"

# Each game's rank now, from alternate servers, is its place in the table; the rank first
# answered was no worse than that (later games can only pass it).
ranksAgree=0
firstRanksHold=0
for i in $(seq 1 $games); do
  id="$(gameId "$work/game$i.tsr")"
  place="$(field "map(.id) | index(\"$id\") + 1")"
  url="$first"
  [ $((i % 2)) = 0 ] && url="$second"
  submit "$work/game$i.tsr" "again"
  [ "$status $(field .rank)" = "200 $place" ] && ranksAgree=$((ranksAgree + 1))
  for server in a b; do
    if [ "$(cat "$work/answers/$i.$server.status")" = 201 ]; then
      [ "$(jq -r .rank "$work/answers/$i.$server.json")" -le "$place" ] && firstRanksHold=$((firstRanksHold + 1))
    fi
  done
  # The body read above is the table's; submit replaced it.
  url="$first"
  request GET '/api/games?list=open&top=100'
done
expect "a game's rank is its place in the table" "$games" "$ranksAgree"
expect "no first rank better than the place kept" "$games" "$firstRanksHold"

finish
