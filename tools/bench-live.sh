#!/usr/bin/env bash
# Live games under load: 100 ranked games streamed at once to one server over loopback, each the
# replay bot's game from its own ticket, paced in real time by its recorded clock, a bundle every
# 250 ms. Tells the server's processor time and memory per live game and the delay from a
# bundle's send to its check (the answer comes once it is checked and kept); then one game slowed
# to 0.5x for 10 s in its middle, and how soon after the slowing's start it is cut. The 100 games
# go once to a server with more request threads than games and once to one with its default
# threads (fewer than the games: each stream's kept connection would hold one).
#   tools/bench-live.sh [output folder]      (default: bench/results/live)
# Environment: TILTSHOT_BUILD_DIR (build/), TILTSHOT_BENCH_LIVE_GAMES (100),
#   TILTSHOT_BENCH_LIVE_MINUTES (1, each game's longest play), TILTSHOT_BENCH_STORES ("sqlite postgresql"),
#   TILTSHOT_BENCH_LIVE_THREADS ("400 default": each a run, "default" without --threads).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TILTSHOT_BUILD_DIR:-$root/build}"
out="${1:-$root/bench/results/live}"
count="${TILTSHOT_BENCH_LIVE_GAMES:-100}"
minutes="${TILTSHOT_BENCH_LIVE_MINUTES:-1}"
stores=" ${TILTSHOT_BENCH_STORES:-sqlite postgresql} "
threadRuns="${TILTSHOT_BENCH_LIVE_THREADS:-400 default}"

"$root/tools/setup.sh" tests
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target tiltshot-server tiltshot_replay_bot tiltshot_live_stream tiltshot_replay_variant >/dev/null
server="$build/server/tiltshot-server"
bot="$build/tests/tiltshot_replay_bot"
streamer="$build/tests/tiltshot_live_stream"
variant="$build/tests/tiltshot_replay_variant"
mkdir -p "$out"
work="$(mktemp -d)"
serverPid=""
trap '[ -z "$serverPid" ] || kill "$serverPid" 2>/dev/null; [ "$(type -t stopPostgres)" != function ] || stopPostgres; rm -rf "$work"' EXIT

startServer() {
  local store="$1" threads="${2:-400}" line threadOption=()
  [ "$threads" = default ] || threadOption=(--threads "$threads")
  "$server" --listen 127.0.0.1:0 --db "$store" --workers 2 "${threadOption[@]}" --tickets-per-minute 100000 \
    --live-address-games 100000 2>"$work/server.log" &
  serverPid=$!
  for _ in $(seq 600); do
    line="$(grep -m1 -o 'listening on 127\.0\.0\.1:[0-9]*' "$work/server.log" || true)"
    if [ -n "$line" ] && curl -fs -o /dev/null "http://${line#listening on }/healthz"; then
      url="http://${line#listening on }"
      return 0
    fi
    sleep 0.1
  done
  echo "the server did not start" >&2
  exit 1
}
# The server's processor time, in clock ticks, and its resident memory now and at its peak, in kB.
cpuTicks() { awk '{print $14 + $15}' "/proc/$serverPid/stat"; }
memory() { awk '/^VmRSS|^VmHWM/ {printf "%s ", $2} END {print ""}' "/proc/$serverPid/status"; }
styles=(stick dodge hunt keys)

# Tickets and games first, so their making is no part of the measure.
prepare() {
  local making=()
  for i in $(seq 1 "$count"); do
    curl -s -X POST "$url/api/tickets" >"$work/ticket$i.json"
    "$bot" "$work/game$i.tsr" "$(jq -r .seed "$work/ticket$i.json")" "${styles[$((i % 4))]}" "$minutes" >/dev/null &
    making+=($!)
    if [ "${#making[@]}" = 16 ]; then wait "${making[@]}"; making=(); fi
  done
  [ "${#making[@]}" = 0 ] || wait "${making[@]}"
}

run() {
  local name="$1" store="$2" threads="$3"
  startServer "$store" "$threads"
  prepare
  local before after rssBefore started ended
  read -r rssBefore _ < <(memory)
  before=$(cpuTicks)
  started=$(date +%s%N)
  local streams=()
  for i in $(seq 1 "$count"); do
    "$streamer" "$url" "$(jq -r .ticket "$work/ticket$i.json")" "$work/game$i.tsr" name="bot$i" quiet \
      >"$work/stream$i" &
    streams+=($!)
  done
  # Memory at its fullest: every game streaming, midway.
  sleep $((minutes * 30))
  # Bounded: a server whose threads are all held answers nothing until a game ends.
  local live rssMid readMs
  live="$(curl -s --max-time 20 "$url/healthz" | jq .live)" || live=""
  readMs="$(curl -s --max-time 20 -o /dev/null -w '%{time_total}' "$url/api/games?top=10" | awk '{printf "%.1f", $1 * 1000}')" || true
  read -r rssMid _ < <(memory)
  local taken=0 stream
  for stream in "${streams[@]}"; do wait "$stream" && taken=$((taken + 1)); done
  ended=$(date +%s%N)
  after=$(cpuTicks)
  local hz wall cpu
  hz=$(getconf CLK_TCK)
  wall=$(awk -v a="$started" -v b="$ended" 'BEGIN {printf "%.1f", (b - a) / 1e9}')
  cpu=$(awk -v t=$((after - before)) -v hz="$hz" 'BEGIN {printf "%.2f", t / hz}')
  # Each streamer's own p50 and p99 check delay; the median of the p50s, the worst p99 and max.
  grep -h '^sent' "$work"/stream[0-9]* >"$work/delays" || true
  local p50 p99 worst bundles
  bundles=$(awk '{n += $2} END {print n}' "$work/delays")
  p50=$(awk '{print $7}' "$work/delays" | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}')
  p99=$(awk '{print $10}' "$work/delays" | sort -n | tail -n 1)
  worst=$(awk '{print $13}' "$work/delays" | sort -n | tail -n 1)
  {
    echo "== $name, $([ "$threads" = default ] && echo "the default threads (queue 32 + workers 2 + 8 = 42)" || echo "$threads threads"): $count live games at once, each up to $minutes min, a bundle every 250 ms"
    echo "streams listed midway: ${live:-no answer in 20 s}; the best ten read midway in ${readMs} ms; taken to their end: $taken of $count"
    echo "wall ${wall} s, server processor ${cpu} s: $(awk -v c="$cpu" -v w="$wall" -v n="$count" 'BEGIN {printf "%.3f", 100 * c / w / n}') % of a core per live game"
    echo "server memory: ${rssBefore} kB idle, ${rssMid} kB with them all live: $(awk -v a="$rssBefore" -v b="$rssMid" -v n="$count" 'BEGIN {printf "%.0f", (b - a) / n}') kB per live game"
    echo "bundles: $bundles; send to check, median of the streams' p50: ${p50} ms; worst p99: ${p99} ms; worst: ${worst} ms"
  } | tee -a "$out/summary.txt"
  kill "$serverPid"
  wait "$serverPid" 2>/dev/null || true
  serverPid=""
}

# One game slowed to 0.5x for 10 s in its middle: cut within how long of the slowing's start.
slowed() {
  local store="$1"
  startServer "$store"
  curl -s -X POST "$url/api/tickets" >"$work/slow.json"
  "$bot" "$work/slow.tsr" "$(jq -r .seed "$work/slow.json")" stick 1 >/dev/null
  local started cut
  started=$(date +%s%3N)
  "$streamer" "$url" "$(jq -r .ticket "$work/slow.json")" "$work/slow.tsr" name=slow slow=20:10:0.5 \
    >"$work/slow.out" || true
  cut=$(($(date +%s%3N) - started - 20000))
  echo "a game slowed to 0.5x from 20 s into it for 10 s: $(grep -m1 '^409' "$work/slow.out" | cut -d' ' -f2- | jq -r .error), ${cut} ms after the slowing's start" |
    tee -a "$out/summary.txt"
  # The same 5 s lost to slowing, without the stream: a game played out, committed 5 s later
  # than its clock says, and sent.
  curl -s -X POST "$url/api/tickets" >"$work/unstreamed.json"
  "$bot" "$work/unstreamed.tsr" "$(jq -r .seed "$work/unstreamed.json")" ram 1 >/dev/null
  local span due
  span="$("$variant" "$work/unstreamed.tsr" - clock | cut -d' ' -f1)"
  due=$(($(jq -r .issued "$work/unstreamed.json") + span + 5000))
  while [ "$(date +%s%3N)" -lt "$due" ]; do sleep 0.1; done
  curl -s -o /dev/null -X POST "$url/api/commits?ticket=$(jq -r .ticket "$work/unstreamed.json")&digest=$(sha256sum "$work/unstreamed.tsr" | cut -c1-64)"
  echo "the same slowing, not streamed, committed and sent: $(curl -s --data-binary @"$work/unstreamed.tsr" "$url/api/games?name=slow" | jq -r .list)" |
    tee -a "$out/summary.txt"
  kill "$serverPid"
  wait "$serverPid" 2>/dev/null || true
  serverPid=""
}

: >"$out/summary.txt"
echo "$(date -u +%Y-%m-%dT%H:%MZ), $(nproc) processors" | tee -a "$out/summary.txt"
rm -f "$work"/*.tsr
if [[ "$stores" == *" sqlite "* ]]; then
  for threads in $threadRuns; do
    rm -f "$work"/table.db*
    run SQLite "sqlite:$work/table.db" "$threads"
  done
  slowed "sqlite:$work/slow.db"
fi
if [[ "$stores" == *" postgresql "* ]]; then
  source "$root/tests/server/postgres.sh"
  startPostgres
  for threads in $threadRuns; do run PostgreSQL "$(newPostgresDatabase)" "$threads"; done
fi
