#!/usr/bin/env bash
# The day's game: one seed for everyone each day, drawn at the day's first ticket and kept in the
# store; each player's first ranked game of the day counts in the day's own table and the later
# ones are practice; the day's replays open once it ends. Days pass by the server's clock offset.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

bot="${TILTSHOT_REPLAY_BOT:?set TILTSHOT_REPLAY_BOT to the tiltshot_replay_bot binary}"
sign="${TILTSHOT_SIGN_NAME:?set TILTSHOT_SIGN_NAME to the tiltshot_sign_name binary}"
nowMs() { date +%s%3N; }
waitUntil() {
  local left=$(($1 - $(nowMs)))
  [ "$left" -le 60000 ] || { echo "FAIL: asked to wait ${left} ms"; failures=$((failures + 1)); return; }
  while [ "$(nowMs)" -lt "$1" ]; do sleep 0.02; done
}
digestOf() { sha256sum "$1" | cut -c1-64; }
span() { "$replayVariant" "$1" - clock | cut -d' ' -f1; }
dayMs=86400000
# The server's clock at noon of a day of its own, so no real midnight falls within the test; moved
# a day on with nextDay.
offset=$(( ($(nowMs) / dayMs) * dayMs + dayMs / 2 - $(nowMs) ))
export TILTSHOT_SERVER_CLOCK_OFFSET_MS=$offset
dayAt() { date -u -d "@$(( ($(nowMs) + TILTSHOT_SERVER_CLOCK_OFFSET_MS) / 1000 + $1 * 86400 ))" +%F; }
today="$(dayAt 0)"
limits=(--workers 2 --submissions-per-minute 1000 --ranked-slack-ms 1000 --ranked-stall-ms 2000)
keyOf() { "$sign" "$1" x x | cut -d' ' -f1; }
# dayTicket [QUERY]: a day's ticket's fields in token, seed, issued, day and counts.
dayTicket() {
  request POST "/api/tickets?day=1${1:+&$1}"
  [ "$status" = 201 ] || { echo "FAIL: no day's ticket: $status $body"; failures=$((failures + 1)); }
  read -r token seed issued day counts < <(field '"\(.ticket) \(.seed) \(.issued) \(.day) \(.counts)"')
}
sendAs() {  # FILE NAME KEYFILE: sent under the name, signed with the key
  local key sig
  read -r key sig < <("$sign" "$3" "$2" "$(digestOf "$1")")
  status="$(curl -s -o "$work/body" -w '%{http_code}' -H 'Content-Type: application/octet-stream' \
    --data-binary @"$1" "$url/api/games?name=$2&key=$key&sig=$sig")"
  body="$(cat "$work/body" 2>/dev/null)"
}

startServer "${limits[@]}"
annKey="$(keyOf "$work/ann.pem")"
dayTicket "key=$annKey&name=Ann"
expect "a day's ticket, today's, which counts" "$today true" "$day $counts"
daySeed="$seed"
dayTicket
expect "every ticket of the day has the day's seed" "$daySeed" "$seed"
request POST /api/tickets
expect "other tickets keep seeds of their own" "false null" "$([ "$(field .seed)" = "$daySeed" ] && echo true || echo false) $(field .day)"
dayTicket "date=$(dayAt 1)"
expect "a ticket cannot ask for a day not begun" "$today $daySeed" "$day $seed"
request POST "/api/tickets?day=2"
expect "day is 1 or absent" 400 "$status"

# Three games of the day played in real time, side by side: Ann's, her second under another name
# (the same key: practice), and Bo's, unsigned.
"$bot" "$work/base.tsr" "$daySeed" ram 1 >/dev/null
s="$(span "$work/base.tsr")"
players=("Ann ann.pem" "Nan ann.pem" "Bo -")
for i in 0 1 2; do
  variant "$work/base.tsr" "d$i" "$work/day$i.tsr"
  curl -s -X POST "$url/api/tickets?day=1" >"$work/ticket$i.json"
done
committing=()
for i in 0 1 2; do
  read -r token issued < <(jq -r '"\(.ticket) \(.issued)"' "$work/ticket$i.json")
  ( waitUntil $((issued - offset + s - 500))
    curl -s -o /dev/null -w '%{http_code}' -X POST "$url/api/commits?ticket=$token&digest=$(digestOf "$work/day$i.tsr")" \
      >"$work/committed$i" ) &
  committing+=($!)
done
wait "${committing[@]}"
for i in 0 1 2; do
  expect "game $i committed" 201 "$(cat "$work/committed$i")"
  read -r name keyfile <<<"${players[$i]}"
  if [ "$keyfile" = - ]; then submit "$work/day$i.tsr" "$name"; else sendAs "$work/day$i.tsr" "$name" "$work/$keyfile"; fi
  ids[$i]="$(field .id)"
  answers[$i]="$status $(field '"\(.list) \(.day) \(.counts)"')"
done
expect "Ann's first game counts" "201 day $today true" "${answers[0]}"
expect "a second first game from the same key under another name is practice" "201 day $today false" "${answers[1]}"
expect "Bo's first game counts" "201 day $today true" "${answers[2]}"
submit "$work/day2.tsr" Bo
expect "the same game again is the same entry" "200 day true" "$status $(field '"\(.list) \(.counts)"')"

request GET /api/days/today
expect "today's table: a first game a player, practice beside it, no ids" \
  "$today false 2 Ann:1 Bo:0 none" \
  "$(field '"\(.day) \(.ended) \(.entries | length) \([.entries[] | "\(.name):\(.practice.games)"] | sort | join(" ")) \(if any(.entries[]; has("id")) then "ids" else "none" end)"')"
expect "the count-down to the next day" true "$(field '.next > 0 and .next <= 43200000')"
request GET "/api/days/$today"
expect "the same by its date" 2 "$(field '.entries | length')"
request GET /api/games
expect "the day's games stay out of the all-time lists" 0 "$(field '[.[] | select(.id as $i | ["'"${ids[0]}"'", "'"${ids[2]}"'"] | index($i))] | length')"
request GET "/api/games/${ids[0]}/replay"
expect "a day's replay before the day ends" 404 "$status"
request GET "/api/days/$(dayAt 1)"
expect "a day not begun" 404 "$status"
request GET "/api/days/2027-02-30"
expect "a date that is no day" 400 "$status"
dayTicket "key=$annKey"
expect "Ann's next ticket says it will not count" false "$counts"
dayTicket "name=bo"
expect "nor Bo's, by his name in other capitals" false "$counts"
dayTicket "key=$(keyOf "$work/cy.pem")"
expect "a new key's counts" true "$counts"

# Three seconds before the day ends, a ticket of the day; committed a moment after midnight, long
# before the ticket expires, it is refused: the day's games can be watched by then.
stopServer
dayEnd=$(( ($(nowMs) + offset) / dayMs * dayMs + dayMs ))
export TILTSHOT_SERVER_CLOCK_OFFSET_MS=$((dayEnd - 3000 - $(nowMs)))
startServer "${limits[@]}"
dayTicket
expect "a ticket in the day's last seconds" "$today" "$day"
waitUntil $((dayEnd - TILTSHOT_SERVER_CLOCK_OFFSET_MS + 200))
request POST "/api/commits?ticket=$token&digest=$(digestOf "$work/day0.tsr")"
expect "yesterday's day's ticket committed today" "410 true" "$status $(field 'has("error")')"
request POST /api/tickets
request POST "/api/commits?ticket=$(field .ticket)&digest=$(digestOf "$work/day0.tsr")"
expect "while another ticket of the same moment commits" 201 "$status"

# The next day: yesterday's table is closed and open to watch.
request GET "/api/days/$today"
expect "yesterday's table has ended and shows its games" "true $(printf '%s\n' "${ids[0]}" "${ids[2]}" | sort | xargs)" \
  "$(field '"\(.ended) \([.entries[].id] | sort | join(" "))"')"
request GET "/api/games/${ids[0]}/replay"
expect "and its replays" 200 "$status"
"$server" hide "${ids[0]}" --reason "a test" --db "$storeUrl" 2>/dev/null
request GET "/api/days/$today"
expect "a hidden first game gives its place to the player's next" "${ids[1]}:Nan:0" \
  "$(field '[.entries[] | select(.id != "'"${ids[2]}"'") | "\(.id):\(.name):\(.practice.games)"] | join(" ")')"
dayTicket
expect "a new day, a new seed" "$(dayAt 0) different" "$day $([ "$seed" != "$daySeed" ] && echo different)"

# A fresh store on the same day draws a seed of its own: nothing derives it from the date.
stopServer
export TILTSHOT_SERVER_CLOCK_OFFSET_MS=$offset
storeStart
startServer "${limits[@]}"
dayTicket
expect "another table's seed for the same day" "$today different" "$day $([ "$seed" != "$daySeed" ] && echo different)"

# Two servers on one new store giving the day's first tickets at once: one seed.
stopServer
storeStart
firstPid=""
trap '[ -z "$firstPid" ] || kill "$firstPid" 2>/dev/null; cleanUp' EXIT
startServer "${limits[@]}" --tickets-per-minute 1000
firstPid="$serverPid" first="$url" serverPid=""
startServer "${limits[@]}" --tickets-per-minute 1000
asking=()
for i in $(seq 1 8); do
  curl -s -X POST "$first/api/tickets?day=1" | jq -r .seed >"$work/seedA$i" &
  asking+=($!)
  curl -s -X POST "$url/api/tickets?day=1" | jq -r .seed >"$work/seedB$i" &
  asking+=($!)
done
wait "${asking[@]}"
expect "sixteen first tickets from two servers at once: one seed" 1 "$(cat "$work"/seed[AB]* | sort -u | grep -c .)"
finish
