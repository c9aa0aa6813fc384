#!/usr/bin/env bash
# The world table's server under load over loopback, with wrk: the best ten read from a table of
# 100,000 games (SQLite, then PostgreSQL shared by two servers), verified submissions a second on
# the bounded pool, and the reads again while a flood of submissions keeps the verifiers full.
#   tools/bench-server.sh [output folder]      (default: bench/results/server)
# Environment: TILTSHOT_BUILD_DIR (build/), TILTSHOT_BENCH_SECONDS (10, each wrk run),
#   TILTSHOT_BENCH_GAMES (100000, the table's size), TILTSHOT_BENCH_CONNECTIONS (16),
#   TILTSHOT_BENCH_STORES ("sqlite postgresql"; " ": only a new connection's socket found among
#   100, 1,000 and 5,000 open ones, bench/server/fd_lookup.cpp, which every run ends with).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TILTSHOT_BUILD_DIR:-$root/build}"
out="${1:-$root/bench/results/server}"
seconds="${TILTSHOT_BENCH_SECONDS:-10}"
games="${TILTSHOT_BENCH_GAMES:-100000}"
connections="${TILTSHOT_BENCH_CONNECTIONS:-16}"
stores=" ${TILTSHOT_BENCH_STORES:-sqlite postgresql} "

"$root/tools/setup.sh" tests
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target tiltshot-server tiltshot_replay_bot tiltshot_fd_lookup >/dev/null
server="$build/server/tiltshot-server"
mkdir -p "$out"
work="$(mktemp -d)"
pids=()
stopAll() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  pids=()
}
trap 'stopAll; [ "$(type -t stopPostgres)" != function ] || stopPostgres; rm -rf "$work"' EXIT

# startServer NAME STORE [options]: the server on a port of its own choosing; sets url.
startServer() {
  local name="$1" store="$2" line
  shift 2
  "$server" --listen 127.0.0.1:0 --db "$store" "$@" 2>"$work/$name.log" &
  pids+=($!)
  for _ in $(seq 600); do
    line="$(grep -m1 -o 'listening on 127\.0\.0\.1:[0-9]*' "$work/$name.log" || true)"
    if [ -n "$line" ] && curl -fs -o /dev/null "http://${line#listening on }/healthz"; then
      url="http://${line#listening on }"
      return
    fi
    sleep 0.1
  done
  echo "the server $name did not start:" >&2
  cat "$work/$name.log" >&2
  exit 1
}

# readTop TITLE URL...: wrk on the best ten of each server at once; prints and records requests a
# second (summed) and the worst 99th percentile in ms.
readTop() {
  local title="$1" i=0 target readers=()
  shift
  # Two seconds first, not counted: the servers' connections to their store are opened on demand.
  for target in "$@"; do
    wrk -t1 -c"$((connections / $#))" -d2s "$target/api/games?list=open&top=10" >/dev/null &
    readers+=($!)
  done
  wait "${readers[@]}"
  readers=()
  for target in "$@"; do
    wrk -t"$((2 / $#))" -c"$((connections / $#))" -d"${seconds}s" --latency "$target/api/games?list=open&top=10" \
      >"$work/read$i.txt" &
    readers+=($!)
    i=$((i + 1))
  done
  wait "${readers[@]}"
  cat "$work"/read*.txt | awk -v title="$title" '
    /Requests\/sec:/ { rps += $2 }
    / 99%/ { v = $2; ms = v + 0; if (v ~ /us$/) ms /= 1000; else if (v ~ /[0-9]s$/) ms *= 1000;
             if (ms > p99) p99 = ms }
    / [0-9]+ requests in/ { requests += $1 }
    /Non-2xx/ { bad += $4 }
    END { printf "%-58s %9.0f req/s  p99 %7.2f ms  (%d requests, %d not 2xx)\n", title, rps, p99, requests, bad }' |
    tee -a "$out/server.txt"
  { echo "== $title"; cat "$work"/read*.txt; } >>"$out/server-wrk.txt"
  rm -f "$work"/read*.txt
}

# What a new connection costs the server when many are open: its socket found among them.
lookups() {
  (ulimit -n "$(ulimit -Hn)" && "$build/bench/tiltshot_fd_lookup" 100 1000 5000) | tee -a "$out/server.txt"
}
if [ -z "${stores// /}" ]; then
  : >"$out/server.txt"
  lookups
  exit 0
fi

# Distinct finished games for the submissions: the bot plays them with the keys to game over.
echo "recording games for the submissions..."
mkdir -p "$work/replays"
for seed in $(seq 1 400); do
  "$build/tests/tiltshot_replay_bot" "$work/replays/$seed.tsr" "$seed" keys 10 >/dev/null
done
ls "$work"/replays/*.tsr >"$work/all.list"
head -n 60 "$work/all.list" >"$work/submit.list"
tail -n +61 "$work/all.list" >"$work/flood.list"

: >"$out/server.txt"
: >"$out/server-wrk.txt"
{ echo "# $(date -u +%F) $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg); wrk ${seconds}s, $connections connections"; } |
  tee -a "$out/server.txt"

# The SQLite table of $games games, made in one transaction behind the server's own schema.
sqliteTable() {
  rm -f "$work/table.db"*
  startServer schema "sqlite:$work/table.db"
  stopAll
  sqlite3 "$work/table.db" "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $games)
    INSERT INTO games (id, name, score, wave, date, version)
    SELECT printf('bench%059d', i), 'player' || (i % 997), (i * 7919) % 100000, 1 + i % 30, '2026-12-01', '1.0.0'
    FROM n;
    INSERT INTO replays (seq, replay) SELECT seq, x'00' FROM games;"
}

if [[ $stores == *" sqlite "* ]]; then
  sqliteTable
  startServer one "sqlite:$work/table.db" --submissions-per-minute 1000000
  readTop "sqlite: top ten of $games games" "$url"

  # Verified submissions: the distinct games sent two at a time, as many as the pool verifies.
  start=$(date +%s.%N)
  xargs -P 2 -I{} curl -s -o /dev/null -w '%{http_code}\n' --data-binary @{} "$url/api/games?name=bench" \
    <"$work/submit.list" >"$work/statuses.txt"
  end=$(date +%s.%N)
  created="$(grep -c '^201$' "$work/statuses.txt" || true)"
  awk -v n="$created" -v all="$(wc -l <"$work/submit.list")" -v s="$start" -v e="$end" \
    'BEGIN { printf "%-58s %9.1f games/s  (%d of %d answered 201 in %.1f s)\n", "sqlite: verified submissions", n / (e - s), n, all, e - s }' |
    tee -a "$out/server.txt"

  # Reads while wrk floods the server with submissions for the same time: 24 connections, so that
  # with the readers' 16 they stay within the server's request threads (a connection holds one).
  TILTSHOT_FLOOD_LIST="$work/flood.list" wrk -t1 -c24 -d"${seconds}s" -s "$root/bench/server/flood.lua" "$url" \
    >"$work/flood.txt" &
  flood=$!
  readTop "sqlite: top ten during a flood of submissions" "$url"
  wait "$flood"
  awk '/ [0-9]+ requests in/ { n = $1 } /Non-2xx/ { bad = $4 } /Requests\/sec:/ { rps = $2 }
       END { printf "%-58s %9.0f req/s  (%d requests, %d refused: the queue was full)\n", "  the flood itself", rps, n, bad }' \
    "$work/flood.txt" | tee -a "$out/server.txt"
  stopAll
fi

if [[ $stores == *" postgresql "* ]]; then
  source "$root/tests/server/postgres.sh"
  startPostgres
  startServer schema "$postgresUrl"
  stopAll
  psql -q "$postgresUrl" -c "INSERT INTO games (id, name, score, wave, date, version)
    SELECT 'bench' || lpad(i::text, 59, '0'), 'player' || (i % 997), (i * 7919) % 100000, 1 + i % 30,
           '2026-12-01', '1.0.0' FROM generate_series(1, $games) AS i;" \
    -c "INSERT INTO replays (seq, replay) SELECT seq, '\\x00'::bytea FROM games;" -c "VACUUM ANALYZE games, replays;"
  startServer first "$postgresUrl"
  first="$url"
  startServer second "$postgresUrl"
  readTop "postgresql: top ten of $games games, two servers" "$first" "$url"
  stopAll
fi
lookups
echo "Results in $out/server.txt"
