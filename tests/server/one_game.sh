#!/usr/bin/env bash
# One game, one place: the same game in other bytes is the entry already kept (200), padding is
# refused before any re-simulation, the copy kept is the game's one encoding, tables from before
# keep their entries' names and still find the same game, and the operator hides and shows.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

keys="$replays/keys-game-over.tsr"
# sql QUERY: one answer of the table's own database, as text.
sql() {
  if [ "$store" = sqlite ]; then sqlite3 "${storeUrl#sqlite:}" <<<"$1"
  else "$postgresBin/psql" -X -q -A -t -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$postgresPort" -U tiltshot \
    -d "${storeUrl##*/}" <<<"$1"; fi
}

# Padded first on an empty table: it is verified as the game it holds and kept as that game alone.
startServer --workers 1 --submissions-per-minute 1000
"$replayVariant" "$keys" "$work/spread.tsr" idle-keyups 200
submit "$work/spread.tsr" Ann
expect "a game padded between its frames is taken as its game" 201 "$status"
first="$(field .id)"
expect "named by the game, not the bytes" "$(gameId "$keys")" "$first"
curl -s -o "$work/kept.tsr" "$url/api/games/$first/replay"
cmp -s "$work/kept.tsr" "$keys" && kept=the-game-alone || kept="$(stat -c %s "$work/kept.tsr") bytes"
expect "the copy kept is the game without its padding" the-game-alone "$kept"

# The same game in other bytes: each the entry already kept.
while read -r kind value; do
  "$replayVariant" "$keys" "$work/$kind.tsr" "$kind" $value
  cmp -s "$work/$kind.tsr" "$keys" && { expect "$kind: other bytes" different same; continue; }
  submit "$work/$kind.tsr" Bo
  expect "$kind: the entry already kept" "200 $first Ann" "$status $(field '"\(.id) \(.name)"')"
done <<'CASES'
version 9.9.9
keep
axes
no-checkpoints
double-checkpoints
wide-varint
idle-keyups 1
CASES
request GET '/api/games?list=open&top=100'
expect "one entry, its version the game's" "1 1.0.0" "$(field 'length') $(field '.[0].version')"

# Padding past what a game writes: refused before any verifier sees it.
while read -r kind count said; do
  "$replayVariant" "$keys" "$work/padded.tsr" "$kind" "$count"
  submit "$work/padded.tsr" Cy
  expect "$kind $count: refused" "400 true" "$status $(field ".error | contains(\"$said\")")"
done <<'CASES'
checkpoint-run 2 more than 2 checkpoints after one frame
checkpoint-run 460000 more than 2 checkpoints after one frame
idle-run 257 more than 256 events that change nothing
idle-run 2000000 more than 256 events that change nothing
frame-run 65 more than 64 frames at one clock reading
CASES
expect "no padded replay reached a verifier" true "$(curl -s "$url/healthz" | jq '.verifiers.busy == 0')"

# Moderation, against the same store while the server runs.
moderate() {  # moderate ARGS...: the exit status in $exit, standard error in $said
  said="$("$server" "$@" --db "$storeUrl" 2>&1 >/dev/null)"
  exit=$?
}
variant "$keys" "x0001" "$work/other.tsr"
submit "$work/other.tsr" Di
other="$(field .id)"
moderate hide "$first" --reason "a copy of someone's game"
expect "hide" "0 true" "$exit $(grep -q "hid game $first (Ann, 530 points): a copy of someone's game" <<<"$said" && echo true)"
request GET '/api/games?list=open&top=100'
expect "a hidden game leaves the list; the others rank without it" "$other" "$(field '[.[].id] | join(" ")')"
submit "$work/other.tsr" Di
expect "ranks count only the games shown" "200 1" "$status $(field .rank)"
request GET "/api/games/$first"
expect "a hidden game is not found" 404 "$status"
request GET "/api/games/$first/replay"
expect "nor is its replay" 404 "$status"
submit "$work/double-checkpoints.tsr" Eve
expect "a hidden game sent again in other bytes" 403 "$status"
expect "its replay is kept" 1 "$(sql "SELECT count(*) FROM games g JOIN replays r ON r.seq = g.seq WHERE g.id = '$first' AND length(r.replay) > 0")"
moderate show "$first"
request GET '/api/games?list=open&top=100'
expect "show brings it back" "0 $first $other" "$exit $(field '[.[].id] | join(" ")')"
expect "each logged in the store with its reason" "hide|a copy of someone's game show|shown again" \
  "$(sql "SELECT action || '|' || reason FROM moderation WHERE id = '$first' ORDER BY seq" | paste -sd' ')"
while IFS='|' read -r code what args; do
  moderate $args
  expect "$what" "$code" "$exit"
done <<CASES
3|an unknown game|hide $(printf '%064d' 0) --reason spam
2|hide without a reason|hide $first
2|not an id|show nothing
CASES
grep -q "there is no game $(printf '%064d' 0)" <<<"$(moderate hide "$(printf '%064d' 0)" --reason x; echo "$said")" &&
  expect "an unknown game is told" told told || expect "an unknown game is told" told untold
# A copy that fails, sent before the game it came from, refuses only itself.
variant "$keys" "c0001" "$work/honest.tsr"
"$replayVariant" "$work/honest.tsr" "$work/spoiled.tsr" bad-checkpoint
submit "$work/spoiled.tsr" Mallory
expect "a copy with a checkpoint spoiled" 422 "$status"
submit "$work/honest.tsr" Fay
expect "then the game it came from: re-simulated and kept" "201 Fay" "$status $(field .name)"
stopServer

# A table from before: its entry named by its replay's bytes keeps that name, and the same game
# sent again in any bytes finds it.
storeStart
oldId="$(sha256sum "$work/spread.tsr" | cut -d' ' -f1)"
hex="$(od -An -v -tx1 "$work/spread.tsr" | tr -d ' \n')"
old="CREATE TABLE games (seq INTEGER PRIMARY KEY, id TEXT UNIQUE NOT NULL, name TEXT NOT NULL,
  score BIGINT NOT NULL, wave INT NOT NULL, date TEXT NOT NULL, version TEXT NOT NULL, replay BLOB NOT NULL)"
if [ "$store" = sqlite ]; then
  sql "$old; INSERT INTO games VALUES (1, '$oldId', 'Old', 530, 3, '2026-01-01', '1.0.0', x'$hex')"
else
  old="${old/BLOB/bytea}"
  sql "${old/INTEGER PRIMARY KEY/bigserial PRIMARY KEY}; INSERT INTO games VALUES (1, '$oldId', 'Old', 530, 3, '2026-01-01', '1.0.0', '\\x$hex')"
fi
startServer --workers 1 --submissions-per-minute 1000
request GET "/api/games/$oldId"
expect "an old entry under its old name, open: it had no ticket" "200 Old open no ticket" \
  "$status $(field '"\(.name) \(.list) \(.reason)"')"
submit "$keys" New
expect "the same game again is that entry" "200 $oldId Old" "$status $(field '"\(.id) \(.name)"')"
request GET '/api/games?list=open&top=100'
expect "still one entry" 1 "$(field length)"

stopServer

# A game whose stick moved to its edge and back a hundred times before every frame plays out as
# the same game: it is another entry (its inputs are others), but kept as the game it plays.
stick="$replays/stick-game-over.tsr"
"$replayVariant" "$stick" "$work/echo.tsr" stick-echo 100
startServer --workers 1 --submissions-per-minute 1000
submit "$stick" Gil
plain="$(field .id)"
submit "$work/echo.tsr" Gil
echoed="$(field .id)"
expect "a stick echoed is taken" "201 false" "$status $([ "$echoed" = "$plain" ] && echo true || echo false)"
curl -s -o "$work/plain.kept" "$url/api/games/$plain/replay"
curl -s -o "$work/echo.kept" "$url/api/games/$echoed/replay"
expect "and kept in the bytes of the game it plays ($(stat -c %s "$work/echo.tsr") sent)" \
  "$(sha256sum <"$work/plain.kept")" "$(sha256sum <"$work/echo.kept")"
stopServer

# Valid games cost disk whatever they score: one address may have so many bytes kept in a day
# (here about one and a half of this game), and then waits, while another address is served.
storeStart
startServer --workers 1 --submissions-per-minute 1000 --trust-proxy 127.0.0.1 --address-bytes-per-day 14000
sendFrom() {  # sendFrom ADDRESS FILE
  status="$(curl -s -o "$work/body" -D "$work/headers" -w '%{http_code}' -H "X-Real-IP: $1" \
    -H 'Content-Type: application/octet-stream' --data-binary @"$2" "$url/api/games?name=Quota")"
  body="$(cat "$work/body")"
}
variant "$keys" q1 "$work/q1.tsr"
variant "$keys" q2 "$work/q2.tsr"
sendFrom 10.0.0.1 "$work/q1.tsr"
expect "a game within the address's bytes" 201 "$status"
sendFrom 10.0.0.1 "$work/q2.tsr"
expect "the next past them" "429 3600" "$status $(grep -i '^retry-after' "$work/headers" | tr -d '\r' | cut -d' ' -f2)"
sendFrom 10.0.0.1 "$work/q1.tsr"
expect "a game already kept is still answered" 200 "$status"
sendFrom 10.0.0.2 "$work/q2.tsr"
expect "another address" 201 "$status"
q2id="$(field .id)"
# And the whole table has its bound, counted from what the store holds when the server starts:
# here room for the two games kept and not quite a third as large.
kept="$(curl -s "$url/api/games/$q2id/replay" | wc -c)"
stopServer
startServer --workers 1 --trust-proxy 127.0.0.1 --table-bytes $((3 * kept - 1))
variant "$keys" q3 "$work/q3.tsr"
sendFrom 10.0.0.3 "$work/q3.tsr"
expect "a game past the table's bound" "503 3600" "$status $(grep -i '^retry-after' "$work/headers" | tr -d '\r' | cut -d' ' -f2)"
sendFrom 10.0.0.3 "$work/q2.tsr"
expect "a game already kept is still answered" 200 "$status"

finish
