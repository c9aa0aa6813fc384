#!/usr/bin/env bash
# kill -9 of the server in the middle of a stream of submissions, then a restart over the same
# store: every game answered 201 is there, none twice, and sending them all again completes the
# table without a second copy of any.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

limits=(--workers 2 --submissions-per-minute 100000)
startServer "${limits[@]}"

games=30
for i in $(seq 1 $games); do
  base="$replays/keys-game-over.tsr"
  [ $((i % 3)) = 0 ] && base="$replays/stick-game-over.tsr"
  variant "$base" "$(printf 'k%04d' "$i")" "$work/game$i.tsr"
done

# Two senders, one game after another each, noting "GAME STATUS ID" for every answer.
streamFrom() {  # streamFrom FIRST STEP
  local i status id
  for ((i = $1; i <= games; i += $2)); do
    status="$(curl -s -o "$work/answer$i" -w '%{http_code}' -H 'Content-Type: application/octet-stream' \
      --data-binary @"$work/game$i.tsr" "$url/api/games?name=k$i")"
    id="$(jq -r '.id // empty' "$work/answer$i" 2>/dev/null)"
    echo "$i $status $id" >>"$work/stream$1"
  done
}
: >"$work/stream1"
: >"$work/stream2"
streamFrom 1 2 &
first=$!
streamFrom 2 2 &
second=$!

# Killed once a few games are in, while the others are on their way.
for i in $(seq 1 3000); do
  [ "$(cat "$work/stream1" "$work/stream2" | grep -c ' 201 ')" -ge 6 ] && break
  kill -0 "$first" 2>/dev/null || kill -0 "$second" 2>/dev/null || break
  sleep 0.05
done
kill -9 "$serverPid"
wait "$serverPid" 2>/dev/null
serverPid=""
wait "$first" "$second"
cat "$work/stream1" "$work/stream2" >"$work/answers"
acknowledged="$(awk '$2 == 201 { print $3 }' "$work/answers" | sort)"
count="$(grep -c . <<<"$acknowledged")"
expect "some games were acknowledged before the kill" yes "$([ "$count" -ge 6 ] && echo yes)"
expect "and some were not" yes "$([ "$count" -lt "$games" ] && echo yes)"

startServer "${limits[@]}"
request GET '/api/games?top=100'
missing="$(comm -23 <(echo "$acknowledged") <(field '.[].id' | sort))"
expect "every game answered 201 is there" "" "$missing"
expect "none twice" "$(field 'length')" "$(field '[.[].id] | unique | length')"

# Everything sent again: the games kept answer 200, the others are taken now; one entry each.
for i in $(seq 1 $games); do
  id="$(sha256sum "$work/game$i.tsr" | cut -d' ' -f1)"
  submit "$work/game$i.tsr" "k$i"
  if grep -qx "$id" <<<"$acknowledged"; then
    expect "game $i, kept, answers 200" 200 "$status"
  else
    [ "$status" = 201 ] || [ "$status" = 200 ] || expect "game $i is taken" "200 or 201" "$status"
  fi
done
request GET '/api/games?top=100'
expect "every game once" "$games $games" "$(field 'length') $(field '[.[].id] | unique | length')"
finish
