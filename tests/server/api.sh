#!/usr/bin/env bash
# The table's API over a real store: games taken, ranked and read back; the same replay twice is
# one entry; ties keep the order of arrival; the top's bounds; one game and its replay.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
startServer --workers 2

request GET /healthz
expect "healthz" 200 "$status"
request GET /api/games
expect "an empty table" "[]" "$body"

submit "$replays/keys-game-over.tsr" "  Ann  "
expect "a game over is taken" 201 "$status"
expect "its fields" "Ann 530 3 1" "$(field '"\(.name) \(.score) \(.wave) \(.rank)"')"
keys="$(field .id)"
expect "its id names the game" "$(gameId "$replays/keys-game-over.tsr")" "$keys"

submit "$replays/keys-game-over.tsr" "Someone else"
expect "the same replay again" "200 $keys Ann 1" "$status $(field '"\(.id) \(.name) \(.rank)"')"

submit "$replays/stick-game-over.tsr" "Bö 🚀"
expect "a better game ranks first" "201 1 2040 6" "$status $(field '"\(.rank) \(.score) \(.wave)"')"
stick="$(field .id)"

# Two more games with the keys game's score, after it: ties rank in the order they came.
variant "$replays/keys-game-over.tsr" "t0001" "$work/tie1.tsr"
variant "$replays/keys-game-over.tsr" "t0002" "$work/tie2.tsr"
submit "$work/tie1.tsr" "Cy"
expect "a tie ranks after the earlier game" "201 3 530" "$status $(field '"\(.rank) \(.score)"')"
tie1="$(field .id)"
submit "$work/tie2.tsr" "Di"
expect "a second tie ranks after both" "201 4" "$status $(field .rank)"

# A name that would be SQL if it were ever pasted into a statement is kept as text.
variant "$replays/keys-game-over.tsr" "t0003" "$work/quote.tsr"
submit "$work/quote.tsr" "x');DROP TABLE--"
expect "a name with SQL in it" "201 x');DROP TABLE--" "$status $(field .name)"
request GET "/api/games/$(field .id)"
expect "it reads back as it was sent" "x');DROP TABLE--" "$(field .name)"

# Games sent without a ticket are open, never ranked.
request GET /api/games
expect "the ranked list holds none of them" "200 []" "$status $(jq -c . <<<"$body")"
request GET '/api/games?list=open'
expect "the top, best first, ties in arrival order" "$stick $keys $tie1" \
  "$(field '[.[0:3][] | .id] | join(" ")')"
expect "the top's fields" "Bö 🚀|2040|6|1.0.0|$(date -u +%F)|open|no ticket" \
  "$(field '.[0] | "\(.name)|\(.score)|\(.wave)|\(.version)|\(.date)|\(.list)|\(.reason)"')"
expect "a version text no release wrote is shown as none" "" "$(field '.[2].version')"
request GET '/api/games?list=open&top=2'
expect "top=2" "2" "$(field length)"
request GET '/api/games?list=open&top=100'
expect "top=100" "200 5" "$status $(field length)"
for bad in 0 101 -1 abc 1e2 ''; do
  request GET "/api/games?list=open&top=$bad"
  expect "top=$bad is refused" "400 true" "$status $(field 'has("error")')"
done
request GET '/api/games?list=best'
expect "a list that is neither ranked nor open is refused" "400 true" "$status $(field 'has("error")')"

request GET "/api/games/$stick"
expect "one game" "200 $stick Bö 🚀 2040" "$status $(field '"\(.id) \(.name) \(.score)"')"
curl -s -o "$work/replay" "$url/api/games/$keys/replay"
if cmp -s "$work/replay" "$replays/keys-game-over.tsr"; then expect "its replay, byte for byte" same same
else expect "its replay, byte for byte" same different; fi
for missing in "/api/games/$(printf '%064d' 0)" "/api/games/$(printf '%064d' 0)/replay" /api/games/nothing \
  "/api/games/${keys^^}" /api/nothing; do
  request GET "$missing"
  expect "$missing is not found" "404 true" "$status $(field 'has("error")')"
done
request DELETE "/api/games/$keys"
expect "a game cannot be deleted" 405 "$status"
request PUT /api/games
expect "nor the table put" 405 "$status"

# The table is the store's: a restarted server has every game.
stopServer
startServer --workers 1
request GET '/api/games?list=open&top=100'
expect "the table after a restart" "5 $stick" "$(field length) $(field '.[0].id')"
finish
