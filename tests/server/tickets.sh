#!/usr/bin/env bash
# Tickets: a game ranks only when played in real time from the seed of a genuine ticket, committed
# at once and paused no more than 5 times; every other game that verifies is open, with its reason.
# The slack is 1 s here (15 s by default), and the stalls and pauses that may stand in for game
# time 2 s (30 s), so a few short games, played at once, take seconds.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

bot="${TILTSHOT_REPLAY_BOT:?set TILTSHOT_REPLAY_BOT to the tiltshot_replay_bot binary}"
nowMs() { date +%s%3N; }
# waitUntil MS: until the wall clock reaches MS since the epoch; never more than a minute.
waitUntil() {
  local left=$(($1 - $(nowMs)))
  [ "$left" -le 60000 ] || { echo "FAIL: asked to wait ${left} ms"; failures=$((failures + 1)); return; }
  while [ "$(nowMs)" -lt "$1" ]; do sleep 0.02; done
}
# takeTicket: a ticket's fields in token, seed and issued.
takeTicket() {
  request POST /api/tickets
  [ "$status" = 201 ] || { echo "FAIL: no ticket: $status $body"; failures=$((failures + 1)); }
  token="$(field .ticket)" seed="$(field .seed)" issued="$(field .issued)"
}
# commit TOKEN FILE: the replay's digest stamped under the ticket.
commit() {
  request POST "/api/commits?ticket=$1&digest=$(sha256sum "$2" | cut -c1-64)"
}
span() { "$replayVariant" "$1" - clock | cut -d' ' -f1; }

startServer --workers 2 --submissions-per-minute 1000 --ranked-slack-ms 1000 --ranked-stall-ms 2000

# Each case: its name; the bot's game (ram: a game over in about 5 s of its clock, keys: about
# 100 s); its seed, the ticket's or another; when it is committed after the ticket was issued
# (its clock span, less half a second to stand mid-way in the slack; twice it; 3 s more than it;
# at once; never); and where it lands.
cases=(
  "genuine, committed at once|ram|own|span|ranked|"
  "paused 5 times|ram pauses=5|own|span|ranked|"
  "paused 6 times|ram pauses=6|own|span|open|paused 6 times (a ranked game may pause 5)"
  "another seed|ram|other|span|open|its seed is not its ticket's"
  "slowed by a factor of 2|ram|own|twice|open|played slower than real time"
  "committed late|ram|own|late|open|played slower than real time"
  "made faster than real time|keys|own|now|open|played faster than real time"
  "one long stall filling the wall time|ram stall=8000|own|span|open|stalled or paused 8 s (a ranked game may 2 s)"
  "stalls within the allowance|ram stall=1500|own|span|ranked|"
  "sent offline, no commit|ram|own|never|open|no ticket"
)
# playCase I: the case's ticket taken, its game made from its seed, committed when it falls due.
# The cases run side by side, so none waits on another's making: made one after another before any
# was committed, the first cases' commits came late on a busy machine.
playCase() {
  local name play whose when list reason gameSeed style extra minutes s due
  IFS='|' read -r name play whose when list reason <<<"${cases[$1]}"
  curl -s -X POST "$url/api/tickets" >"$work/ticket$1.json"
  read -r token seed issued < <(jq -r '"\(.ticket) \(.seed) \(.issued)"' "$work/ticket$1.json")
  gameSeed="$seed"
  [ "$whose" = other ] && gameSeed=$(((seed + 1) % 4294967296))
  read -r style extra <<<"$play"
  minutes=1
  [ "$style" = keys ] && minutes=30
  "$bot" "$work/game$1.tsr" "$gameSeed" "$style" "$minutes" $extra >/dev/null
  s="$(span "$work/game$1.tsr")"
  case "$when" in
    span) due=$((issued + s - 500)) ;;
    twice) due=$((issued + 2 * s)) ;;
    late) due=$((issued + s + 3000)) ;;
    now) due="$issued" ;;
    never) return ;;
  esac
  waitUntil "$due"
  curl -s -o /dev/null -w '%{http_code}' -X POST \
    "$url/api/commits?ticket=$token&digest=$(sha256sum "$work/game$1.tsr" | cut -c1-64)" >"$work/committed$1"
}
playing=()
for i in "${!cases[@]}"; do playCase "$i" & playing+=($!); done
wait "${playing[@]}"
declare -a tokens files
for i in "${!cases[@]}"; do
  IFS='|' read -r name play whose when list reason <<<"${cases[$i]}"
  tokens[$i]="$(jq -r .ticket "$work/ticket$i.json" 2>/dev/null)"
  files[$i]="$work/game$i.tsr"
  expect "$name: a ticket" yes "$([[ "${tokens[$i]}" == *.*.*.*.* ]] && echo yes)"
  [ "$when" = never ] || expect "$name: committed" 201 "$(cat "$work/committed$i" 2>/dev/null)"
done
ranked=()
for i in "${!cases[@]}"; do
  IFS='|' read -r name play whose when list reason <<<"${cases[$i]}"
  submit "${files[$i]}" "Case$i"
  expect "$name" "201 $list $reason" "$status $(field '"\(.list) \(.reason // "")"')"
  [ "$list" = ranked ] && ranked+=("$(field .id)")
done
request GET /api/games
expect "the ranked list holds the ranked games alone" "$(printf '%s\n' "${ranked[@]}" | sort | xargs)" \
  "$(field '.[].id' | sort | xargs)"
request GET '/api/games?list=open'
expect "the open list holds the rest, each with its reason" "7 true" \
  "$(field 'length') $(field 'all(.list == "open" and (.reason | length > 0))')"

request GET "/api/games/${ranked[0]}"
expect "a ranked entry read alone" "200 ranked null" "$status $(field '"\(.list) \(.reason)"')"
request GET "/api/games/$(gameId "${files[2]}")"
expect "an open entry read alone" "200 open paused 6 times (a ranked game may pause 5)" \
  "$status $(field '"\(.list) \(.reason)"')"

# The genuine game again, in other bytes: the ranked entry already kept.
"$replayVariant" "${files[0]}" "$work/again.tsr" version 9.9.9
submit "$work/again.tsr" Other
expect "the genuine game in other bytes" "200 ranked Case0" "$status $(field '"\(.list) \(.name)"')"
# Hidden by the operator, a ranked game leaves the ranked list too.
"$server" hide "${ranked[0]}" --reason "a test" --db "$storeUrl" 2>/dev/null
request GET /api/games
expect "a hidden ranked game leaves its list" "$(printf '%s\n' "${ranked[@]:1}" | sort | xargs)" \
  "$(field '.[].id' | sort | xargs)"

# A ticket commits one replay: the same again is the same stamp, another is refused.
commit "${tokens[0]}" "${files[0]}"
firstStamp="$(field .committed)"
commit "${tokens[0]}" "${files[0]}"
expect "the same commit again" "200 $firstStamp" "$status $(field .committed)"
commit "${tokens[0]}" "${files[1]}"
expect "a ticket used for a second game" "409 true" "$status $(field 'has("error")')"

# Tokens this table did not give, and commits not in shape.
takeTicket
IFS=. read -r version id tseed tissued mac <<<"$token"
flipped="${mac:0:${#mac}-1}$([ "${mac: -1}" = A ] && echo B || echo A)"
digest="$(sha256sum "${files[0]}" | cut -c1-64)"
while IFS='|' read -r what query want; do
  request POST "/api/commits?$query"
  expect "$what" "$want true" "$status $(field 'has("error")')"
done <<CASES
a signature changed|ticket=$version.$id.$tseed.$tissued.$flipped&digest=$digest|403
another seed under its signature|ticket=$version.$id.$(((tseed + 1) % 4294967296)).$tissued.$mac&digest=$digest|403
issued later under its signature|ticket=$version.$id.$tseed.$((tissued + 60000)).$mac&digest=$digest|403
not a ticket|ticket=junk&digest=$digest|400
a ticket too long|ticket=$token$(printf '%0200d' 0)&digest=$digest|400
a digest in capitals|ticket=$token&digest=${digest^^}|400
no digest|ticket=$token|400
no ticket|digest=$digest|400
CASES
status="$(curl -s -o /dev/null -D "$work/headers" -w '%{http_code}' "$url/api/tickets")"
expect "a ticket is only taken" "405 POST" "$status $(grep -i '^allow' "$work/headers" | tr -d '\r' | cut -d' ' -f2)"

# The key is the store's: a ticket given before a restart is genuine after it. Tickets and commits
# each have their limit per address, with Retry-After.
takeTicket
"$bot" "$work/restart.tsr" "$seed" ram 1 >/dev/null
stopServer
startServer --workers 1 --tickets-per-minute 2
commit "$token" "$work/restart.tsr"
expect "a ticket from before a restart" 201 "$status"
commit "$token" "$work/restart.tsr"
commit "$token" "$work/restart.tsr"
expect "the third commit in a minute" 429 "$status"
request POST /api/tickets
request POST /api/tickets
expect "the second ticket in a minute" 201 "$status"
status="$(curl -s -o /dev/null -D "$work/headers" -w '%{http_code}' -X POST "$url/api/tickets")"
expect "the third ticket in a minute" "429 60" "$status $(grep -i '^retry-after' "$work/headers" | tr -d '\r' | cut -d' ' -f2)"

# A ranked game past what people reach (here: any wave) is held under review, out of the ranked
# list, until the operator's word: shown, it ranks.
stopServer
startServer --workers 1 --ranked-slack-ms 1000 --review-wave 1
takeTicket
"$bot" "$work/review.tsr" "$seed" ram 1 >/dev/null
waitUntil $((issued + $(span "$work/review.tsr") - 500))
commit "$token" "$work/review.tsr"
submit "$work/review.tsr" Fast
held="$(field .id)"
expect "a game past what people reach" "201 under review null" "$status $(field '"\(.list) \(.reason)"')"
request GET /api/games
expect "held out of the ranked list" false "$(field "any(.[]; .id == \"$held\")")"
request GET "/api/games/$held"
expect "its entry says so" "200 under review" "$status $(field .list)"
expect "the operator's queue lists it, and why" "$held Fast wave $(field .wave)" \
  "$("$server" review --db "$storeUrl" | cut -f1,2,6 | tr '\t' ' ')"
"$server" show "$held" --db "$storeUrl" 2>/dev/null
request GET /api/games
expect "shown, it ranks" true "$(field "any(.[]; .id == \"$held\" and .list == \"ranked\")")"
expect "and leaves the queue" "" "$("$server" review --db "$storeUrl")"

# Input faster than the operator's bound (here 3 changes a second over 10 s) holds a ranked game
# too, its reason in the queue: the bot's game straight into an enemy changes its input 11 to 18
# times in its 5 s; with 20 keys tapped before it, 40 more.
stopServer
startServer --workers 1 --ranked-slack-ms 1000 --review-input-rate 3
changes() { "$replayVariant" "$1" - clock | cut -d' ' -f4; }
for play in calm busy; do
  takeTicket
  if [ "$play" = calm ]; then
    "$bot" "$work/calm.tsr" "$seed" ram 1 >/dev/null
  else
    "$bot" "$work/plain.tsr" "$seed" ram 1 >/dev/null
    variant "$work/plain.tsr" abcdefghijklmnopqrst "$work/busy.tsr"
  fi
  waitUntil $((issued + $(span "$work/$play.tsr") - 500))
  commit "$token" "$work/$play.tsr"
done
n="$(changes "$work/calm.tsr")"
submit "$work/calm.tsr" Calm
expect "a game within the input bound ranks ($n changes in 10 s)" "201 ranked" "$status $(field .list)"
n="$(changes "$work/busy.tsr")"
submit "$work/busy.tsr" Busy
busy="$(field .id)"
expect "one past it is held ($n changes in 10 s)" "201 under review" "$status $(field .list)"
expect "the queue says why" "$busy Busy $((n / 10)).$((n % 10)) input changes a second" \
  "$("$server" review --db "$storeUrl" | cut -f1,2,6 | tr '\t' ' ')"

# A ticket lives as long as the longest game that could still rank (here 20 frames: about 2 s):
# committed later, it is refused.
stopServer
startServer --max-frames 20 --ranked-slack-ms 0 --ranked-stall-ms 0
takeTicket
request POST "/api/commits?ticket=$token&digest=$digest"
expect "a commit at once" 201 "$status"
takeTicket
waitUntil $((issued + 2500))
request POST "/api/commits?ticket=$token&digest=$digest"
expect "a commit after its ticket expired" "410 true" "$status $(field 'has("error")')"
finish
