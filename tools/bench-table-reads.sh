#!/usr/bin/env bash
# Reading the world table's top ten with wrk over loopback, on a table of 100,000 games: one
# server over SQLite, then two servers sharing one PostgreSQL database (the test tier's own,
# tests/server/postgres.sh), each read by its own wrk at the same moment.
# Usage: tools/bench-table-reads.sh [output file]     (default: bench/results/latest/table-reads.txt)
# Environment: TILTSHOT_BUILD_DIR (default build/), BENCH_GAMES (100000), BENCH_SECONDS (20),
#              BENCH_CONNECTIONS (64 in all), BENCH_THREADS (32 request threads a server).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TILTSHOT_BUILD_DIR:-$root/build}"
out="${1:-$root/bench/results/latest/table-reads.txt}"
games="${BENCH_GAMES:-100000}"
seconds="${BENCH_SECONDS:-20}"
connections="${BENCH_CONNECTIONS:-64}"
threads="${BENCH_THREADS:-32}"
server="$build/server/tiltshot-server"
"$root/tools/setup.sh" tests
[ -x "$server" ] || { echo "no $server: build with tools/build.sh --tests" >&2; exit 1; }
mkdir -p "$(dirname "$out")"

source "$root/tests/server/postgres.sh"
work="$(mktemp -d)"
pids=()
stopAll() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap stopAll EXIT

# startOne DB: a server on a free port; its address in `address`.
startOne() {
  local log="$work/server${#pids[@]}.log" line i
  "$server" --listen 127.0.0.1:0 --db "$1" --workers 1 --threads "$threads" >/dev/null 2>"$log" &
  pids+=($!)
  for i in $(seq 1 600); do
    line="$(grep -m1 -o 'listening on 127\.0\.0\.1:[0-9]*' "$log" || true)"
    [ -n "$line" ] && { address="http://${line#listening on }"; return 0; }
    sleep 0.1
  done
  echo "the server did not start" >&2
  cat "$log" >&2
  return 1
}

# The same made-up games in both stores: scores with many ties, a small replay each.
fillSql="INSERT INTO games (id, name, score, wave, date, version, replay)
  SELECT 'game' || n, 'player' || (n % 977), (n * 7919) % 50000 * 5, 1 + n % 40, '2026-12-16', '1.0.0', 'replay'
  FROM generate_series(1, $games) AS n;"

# readTop URL... : wrk on each address at once, half the connections each; the summary lines.
readTop() {
  local each=$((connections / $#)) i=0 target readers=()
  for target in "$@"; do
    wrk -t 1 -c "$each" -d "${seconds}s" --latency "$target/api/games?top=10" >"$work/wrk$i.txt" &
    readers+=($!)
    i=$((i + 1))
  done
  wait "${readers[@]}"
  for ((i = 0; i < $#; i++)); do
    grep -E 'Requests/sec|^ +99%|^ +50%|Non-2xx|Socket errors' "$work/wrk$i.txt" | sed "s/^/  server $((i + 1)): /"
  done
}

{
  echo "tools/bench-table-reads.sh, $(date -u '+%F %H:%M UTC'), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "$games games, GET /api/games?top=10, $connections connections in all, ${seconds} s, $threads request threads a server"

  sqliteFile="$work/table.db"
  startOne "sqlite:$sqliteFile"
  first="$address"
  sqlite3 "$sqliteFile" "WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < $games)
    ${fillSql/FROM generate_series(1, $games) AS n/FROM s}"
  echo "SQLite, one server:"
  readTop "$first"

  startPostgres >/dev/null
  database="$(newPostgresDatabase)"
  startOne "$database"
  second="$address"
  startOne "$database"
  third="$address"
  "$postgresBin/psql" -q -X -v ON_ERROR_STOP=1 "$database" -c "$fillSql" -c "ANALYZE games"
  echo "PostgreSQL $("$postgresBin/postgres" --version | awk '{print $3}'), two servers on one database:"
  readTop "$second" "$third"
} | tee "$out"
