#!/usr/bin/env bash
# A watcher joining a live game late, through the front in the shape it ships (the package's nginx
# site with nchan before the real tiltshot-server): one game of the replay bot from the server's
# ticket, streamed through the front paced in real time (a bundle each 250 ms); from minute 10 of
# it a watcher joins twelve times, ten seconds apart, the page (headless Chromium, a new visitor
# each time, bench/server/late_watcher.js) and the native `tiltshot -watch FRONT/ID` (under an Xvfb
# of its own) in turn: the first six alone, the last six among a crowd of joiners (one reader of the
# game's bytes each 250 ms through the front, so that its copy a second old is what a joiner gets). Each join timed from the click (the page) or the process's start (the native
# game) to the live picture: the watcher's catch-up done and the frame it shows no more than 1 s
# older than the newest the server had handed out at the join (a watcher that has watched from the
# start runs half a second behind what it holds); then whether it follows at the game's pace.
#   tools/bench-watch-join.sh [output folder]      (default: bench/results/watch)
# Environment: TILTSHOT_BUILD_DIR (build/), TILTSHOT_WATCH_DELAY_MS (5000), TILTSHOT_BENCH_JOIN_MINUTE
#   (10; 1 for a short run while working on it).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TILTSHOT_BUILD_DIR:-$root/build}"
out="$(realpath -m "${1:-$root/bench/results/watch}")"
delay="${TILTSHOT_WATCH_DELAY_MS:-5000}"
minute="${TILTSHOT_BENCH_JOIN_MINUTE:-10}"
spacing=10000  # ms between joins
joins=12
crowdFrom=6  # the joins from this one on come among a crowd
paceSeconds=5
giveUpMs=30000

"$root/tools/setup.sh" tests
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target tiltshot tiltshot-server tiltshot_replay_bot tiltshot_live_stream >/dev/null
"$root/tests/web/run.sh" --build >/dev/null
server="$build/server/tiltshot-server"
bot="$build/tests/tiltshot_replay_bot"
streamer="$build/tests/tiltshot_live_stream"
mkdir -p "$out"
work="$(mktemp -d)"
chmod 755 "$work"
export no_proxy='*' NO_PROXY='*'
serverPid=""
pids=()
frontPids=()
stopAll() {
  local pid
  for pid in "${pids[@]}" "${frontPids[@]}" "$serverPid"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && { wait "$pid" 2>/dev/null || true; }
  done
  pids=()
}
trap 'stopAll; rm -rf "$work"' EXIT
table="$out/watch-join.txt"
: >"$table"
row() { printf '%-58s %s\n' "$1" "$2" | tee -a "$table"; }
echo "# $(date -u +%F) $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg) at the start" | tee -a "$table"

# startServer [OPTIONS]: the server on $backend (any free port the first time), its log in server.log.
startServer() {
  local line
  : >"$work/server.log"
  "$server" --listen "${backend:-127.0.0.1:0}" --db "sqlite:$work/table.db" --trust-proxy 127.0.0.1 \
    --watch-delay-ms "$delay" "$@" 2>"$work/server.log" &
  serverPid=$!
  for _ in $(seq 600); do
    line="$(grep -m1 -o 'listening on 127\.0\.0\.1:[0-9]*' "$work/server.log" 2>/dev/null || true)"
    [ -n "$line" ] && curl -fs -o /dev/null "http://${line#listening on }/healthz" && break
    kill -0 "$serverPid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$line" ] || { echo "the server did not start" >&2; cat "$work/server.log" >&2; exit 1; }
  backend="${line#listening on }"
}
# The front needs the server's address, the server the front's publisher: the server once for its
# port, then again on it, publishing.
startServer
url="http://$backend"
source "$root/tests/server/front_lib.bash"
startFront front
kill "$serverPid"
wait "$serverPid" 2>/dev/null || true
startServer --live-publish "$pub" --tickets-per-minute 1000
front="$sub"
for _ in $(seq 300); do
  [ "$(curl -s -o /dev/null -w '%{http_code}' "$front/healthz")" = 200 ] && break
  sleep 0.1
done
# The page, served by the front as the package installs it.
cp -r "$root/build-web/." "$work/front/web/"
row "front" "$front, publisher $pub, server $backend, watch delay $delay ms"

# The game: the replay bot's from a ticket's seed, long enough for every join and its measure.
needMs=$((minute * 60000 + joins * spacing + giveUpMs + delay))
for try in $(seq 8); do
  for _ in $(seq 50); do
    curl -s --max-time 10 -X POST "$front/api/tickets" >"$work/ticket.json" || true
    jq -e .seed "$work/ticket.json" >/dev/null 2>&1 && break
    sleep 0.2
  done
  jq -e .seed "$work/ticket.json" >/dev/null 2>&1 || { echo "no ticket: $(cat "$work/ticket.json")" >&2; exit 1; }
  # A game that ends before its minutes (a game over) ends the bot with a status of its own.
  "$bot" "$work/game.tsr" "$(jq -r .seed "$work/ticket.json")" hunt $((needMs / 60000 + 1)) >"$work/game.lines" || true
  length="$(node -e "const {frameTimes} = require('$root/tests/web/recording_times.js');
    const f = frameTimes(require('fs').readFileSync('$work/game.tsr')).frames; console.log(f[f.length - 1].ms)")"
  [ "$length" -ge "$needMs" ] && break
done
[ "$length" -ge "$needMs" ] || { echo "the bot played no game long enough ($length ms of $needMs)" >&2; exit 1; }
row "the game" "$((length / 1000)) s of play, $(stat -c %s "$work/game.tsr") bytes, $(tr '\n' ' ' <"$work/game.lines")"

# The native watcher's display.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/displayfd" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/displayfd" ] && break; sleep 0.1; done
[ -s "$work/displayfd" ] || { echo "Xvfb gave no display number" >&2; exit 1; }
display=":$(head -n1 "$work/displayfd")"

streamStart=$(date +%s%3N)
"$streamer" "$front" "$(jq -r .ticket "$work/ticket.json")" "$work/game.tsr" name=Late quiet >"$work/stream.log" 2>&1 &
pids+=($!)
id=""
for _ in $(seq 300); do
  id="$(curl -s "http://$backend/api/live" | jq -r '.[0].id // empty')"
  [ -n "$id" ] && break
  sleep 0.1
done
[ -n "$id" ] || { echo "the game was never listed: $(cat "$work/stream.log")" >&2; exit 1; }

# The joins, page and native game in turn; the pages' in one browser, a visitor each.
pageJoins=()
nativeJoins=()
for ((k = 0; k < joins; k++)); do
  at=$((streamStart + minute * 60000 + k * spacing))
  if ((k % 2 == 0)); then pageJoins+=("$at"); else nativeJoins+=("$at"); fi
done
(IFS=,; exec node "$root/bench/server/late_watcher.js" "$front" "http://$backend" "$id" "$work/game.tsr" \
  "${pageJoins[*]}" "$paceSeconds") >"$work/page.json" 2>"$work/page.log" &
pagePid=$!
pids+=($pagePid)

# The crowd: from a few seconds before its first join, another address's reads of the bytes.
crowdAt=$((streamStart + minute * 60000 + crowdFrom * spacing - 5000))
(while [ "$(date +%s%3N)" -lt "$crowdAt" ]; do sleep 0.1; done
  for _ in $(seq $(((joins - crowdFrom) * spacing / 250 + 200))); do
    curl -s -o /dev/null --interface 127.0.0.5 "$front/api/live/$id/bytes"
    sleep 0.25
  done) &
pids+=($!)

# handedMs: the clock of the newest frame the server has handed out now.
handedMs() {
  node -e "const {frameTimes} = require('$root/tests/web/recording_times.js');
    const have = $(curl -s "http://$backend/api/live/$id" | jq .have);
    console.log(frameTimes(require('fs').readFileSync('$work/game.tsr')).frames.filter((f) => f.end <= have).pop().ms)"
}
# nativeJoin AT: the native game started at AT (ms since the epoch), as a watcher would start it.
nativeJoin() {
  local at="$1" target join native live shown from fromAt later laterAt following
  while [ "$(date +%s%3N)" -lt "$at" ]; do sleep 0.005; done
  join=$(date +%s%3N)
  (cd "$build/data" && DISPLAY="$display" SDL_AUDIODRIVER=dummy TILTSHOT_WATCH_TRACE=1 \
    exec "$build/tiltshot" -window -watch "$front/$id") >/dev/null 2>"$work/native.err" &
  native=$!
  target=$(($(handedMs) - 1000))
  live=""
  while [ $(($(date +%s%3N) - join)) -lt "$giveUpMs" ] && kill -0 "$native" 2>/dev/null; do
    live="$(awk -v t="$target" '$3 == "shown" && $4 >= t {print $4, $7; exit}' "$work/native.err")"
    [ -n "$live" ] && break
    sleep 0.02
  done
  sleep $((1 + paceSeconds))
  kill "$native" 2>/dev/null || true
  wait "$native" 2>/dev/null || true
  if [ -z "$live" ]; then
    jq -cn --argjson join "$join" --arg why "no live picture in $giveUpMs ms: $(grep -v ' shown ' "$work/native.err" | head -n3)" \
      '{join: $join, error: $why}'
    return
  fi
  read -r shown live <<<"$live"
  following="$(awk '$3 == "shown" {print $7; exit}' "$work/native.err")"
  # The pace once the half second it holds back after the catch-up is past.
  read -r from fromAt < <(awk -v t=$((live + 1000)) '$3 == "shown" && $7 >= t {print $4, $7; exit}' "$work/native.err")
  read -r later laterAt < <(awk '$3 == "shown" {s = $4; t = $7} END {print s, t}' "$work/native.err")
  jq -cn --argjson join "$join" --argjson following "$((following - join))" --argjson live "$((live - join))" \
    --argjson shown "$shown" --argjson pace "$(awk -v a="$from" -v b="$later" -v s="$fromAt" -v e="$laterAt" \
      'BEGIN {printf "%.3f", (e > s ? (b - a) / (e - s) : 0)}')" \
    --argjson handed "$((target + 1000))" \
    '{join: $join, handed: {ms: $handed}, following: $following, live: $live, shownAtLive: $shown, pace: $pace}'
}
for at in "${nativeJoins[@]}"; do nativeJoin "$at"; done >"$work/native.json"
wait "$pagePid" || true

# One row a join, in the order they came.
parts='[if .watching then "watching after \(.watching) ms" else empty end, "caught up after \(.following) ms", "its frame \(.handed.ms - .shownAtLive) ms older than the newest handed out at the join", "then \(.pace)x the game'"'"'s pace"] | join(", ")'
report() {
  local who="$1" file="$2" line at live within crowd
  while read -r line; do
    crowd=""
    [ "$(jq .join <<<"$line")" -lt "$crowdAt" ] || crowd=", in a crowd"
    if [ -n "$(jq -r '.error // empty' <<<"$line")" ]; then
      row "$who: a join" "FAILED: $(jq -r .error <<<"$line")"
      continue
    fi
    at=$(($(jq .join <<<"$line") - streamStart))
    live="$(jq .live <<<"$line")"
    within="NOT within"
    [ "$live" -gt 2000 ] || within=within
    row "$who joins at $(awk -v a="$at" 'BEGIN {printf "%d:%04.1f", a / 60000, (a % 60000) / 1000}')$crowd: live picture after, ms" \
      "$live, $within 2 s ($(jq -r "$parts" <<<"$line"))"
  done <"$file"
}
report page "$work/page.json"
[ -s "$work/page.json" ] || row "page" "FAILED: $(tail -n5 "$work/page.log" | tr '\n' ' ')"
report native "$work/native.json"
