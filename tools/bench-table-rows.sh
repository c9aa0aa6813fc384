#!/usr/bin/env bash
# The lists' reads when the games at their top hold large replays: a table of small games with
# $big games of about 3 MB each at the top of the open list (SQLite, then PostgreSQL), read with
# wrk as the best 100 and the best 10 of the open list. Whether a read walks the replays shows here.
#   tools/bench-table-rows.sh [output folder]      (default: bench/results/table-rows)
# Environment: TILTSHOT_BUILD_DIR (build/), TILTSHOT_BENCH_SECONDS (10, each wrk run),
#   TILTSHOT_BENCH_GAMES (10000 small games), TILTSHOT_BENCH_BIG (64), TILTSHOT_BENCH_BIG_BYTES
#   (3000000), TILTSHOT_BENCH_STORES ("sqlite postgresql").
# The table is filled behind the server's own schema, replays where that schema keeps them.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TILTSHOT_BUILD_DIR:-$root/build}"
out="${1:-$root/bench/results/table-rows}"
seconds="${TILTSHOT_BENCH_SECONDS:-10}"
games="${TILTSHOT_BENCH_GAMES:-10000}"
big="${TILTSHOT_BENCH_BIG:-64}"
bytes="${TILTSHOT_BENCH_BIG_BYTES:-3000000}"
stores=" ${TILTSHOT_BENCH_STORES:-sqlite postgresql} "

"$root/tools/setup.sh" tests
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target tiltshot-server >/dev/null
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

# startServer NAME STORE: the server on a port of its own choosing; sets url.
startServer() {
  local name="$1" store="$2" line
  "$server" --listen 127.0.0.1:0 --db "$store" --threads 32 2>"$work/$name.log" &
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

# readTop TITLE URL COUNT: wrk (1 thread, 4 connections) on the open list's best COUNT.
readTop() {
  local title="$1" target="$2/api/games?list=open&top=$3"
  wrk -t1 -c4 -d2s "$target" >/dev/null
  wrk -t1 -c4 -d"${seconds}s" --latency "$target" >"$work/read.txt"
  awk -v title="$title" '
    function ms(v) { x = v + 0; if (v ~ /us$/) return x / 1000; if (v ~ /[0-9]s$/) return x * 1000; return x }
    /Requests\/sec:/ { rps = $2 }
    / 50%/ { p50 = ms($2) }
    / 99%/ { p99 = ms($2) }
    /Non-2xx/ { bad = $4 }
    END { printf "%-52s %8.0f req/s  p50 %7.2f ms  p99 %7.2f ms  (%d not 2xx)\n", title, rps, p50, p99, bad }' \
    "$work/read.txt" | tee -a "$out/table-rows.txt"
  { echo "== $title"; cat "$work/read.txt"; } >>"$out/table-rows-wrk.txt"
}

: >"$out/table-rows.txt"
: >"$out/table-rows-wrk.txt"
{ echo "# $(date -u +%F) $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg); $(git -C "$root" rev-parse --short HEAD);" \
       "$games small games, $big of $bytes bytes at the open list's top; wrk ${seconds}s, 4 connections"; } |
  tee -a "$out/table-rows.txt"

# The small games first, then the big ones, so each row's replay lies where the server's own
# inserts would put it.
if [[ $stores == *" sqlite "* ]]; then
  startServer schema "sqlite:$work/table.db"
  stopAll
  small="WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $games)"
  large="WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $big)"
  columns="id, game, name, score, wave, date, version, list, reason"
  values="'player' || (i % 997), (i * 7919) % 100000, 1 + i % 30, '2026-12-01', '1.0.0', 'open', 'no ticket'"
  if [ "$(sqlite3 "$work/table.db" "SELECT count(*) FROM sqlite_master WHERE name = 'replays'")" = 0 ]; then
    sqlite3 "$work/table.db" "BEGIN;
      $small INSERT INTO games ($columns, replay) SELECT printf('small%059d', i), printf('small%059d', i), $values, x'00' FROM n;
      $large INSERT INTO games ($columns, replay)
        SELECT printf('big%061d', i), printf('big%061d', i), 'big', 1000000 + i, 50, '2026-12-01', '1.0.0', 'open', 'no ticket',
               randomblob($bytes) FROM n;
      COMMIT;"
  else
    sqlite3 "$work/table.db" "BEGIN;
      $small INSERT INTO games ($columns) SELECT printf('small%059d', i), printf('small%059d', i), $values FROM n;
      INSERT INTO replays (seq, replay) SELECT seq, x'00' FROM games;
      $large INSERT INTO games ($columns)
        SELECT printf('big%061d', i), printf('big%061d', i), 'big', 1000000 + i, 50, '2026-12-01', '1.0.0', 'open', 'no ticket' FROM n;
      INSERT INTO replays (seq, replay) SELECT seq, randomblob($bytes) FROM games WHERE id LIKE 'big%';
      COMMIT;"
  fi
  startServer one "sqlite:$work/table.db"
  readTop "sqlite: open list, best 100" "$url" 100
  readTop "sqlite: open list, best 10" "$url" 10
  stopAll
fi

if [[ $stores == *" postgresql "* ]]; then
  source "$root/tests/server/postgres.sh"
  startPostgres
  startServer schema "$postgresUrl"
  stopAll
  # Random bytes, as a replay's compress no better: md5 text decoded, 16 bytes a row of the series.
  blob() { echo "(SELECT string_agg(decode(md5($1::text || ':' || j::text), 'hex'), ''::bytea) FROM generate_series(1, $bytes / 16) AS j)"; }
  columns="id, game, name, score, wave, date, version, list, reason"
  if [ "$(psql -qAt "$postgresUrl" -c "SELECT count(*) FROM pg_tables WHERE tablename = 'replays'")" = 0 ]; then
    psql -q "$postgresUrl" \
      -c "INSERT INTO games ($columns, replay) SELECT 'small' || lpad(i::text, 59, '0'), 'small' || lpad(i::text, 59, '0'),
            'player' || (i % 997), (i * 7919) % 100000, 1 + i % 30, '2026-12-01', '1.0.0', 'open', 'no ticket', '\\x00'::bytea
          FROM generate_series(1, $games) AS i" \
      -c "INSERT INTO games ($columns, replay) SELECT 'big' || lpad(i::text, 61, '0'), 'big' || lpad(i::text, 61, '0'),
            'big', 1000000 + i, 50, '2026-12-01', '1.0.0', 'open', 'no ticket', $(blob i) FROM generate_series(1, $big) AS i" \
      -c "VACUUM ANALYZE games"
  else
    psql -q "$postgresUrl" \
      -c "INSERT INTO games ($columns) SELECT 'small' || lpad(i::text, 59, '0'), 'small' || lpad(i::text, 59, '0'),
            'player' || (i % 997), (i * 7919) % 100000, 1 + i % 30, '2026-12-01', '1.0.0', 'open', 'no ticket'
          FROM generate_series(1, $games) AS i" \
      -c "INSERT INTO replays (seq, replay) SELECT seq, '\\x00'::bytea FROM games" \
      -c "INSERT INTO games ($columns) SELECT 'big' || lpad(i::text, 61, '0'), 'big' || lpad(i::text, 61, '0'),
            'big', 1000000 + i, 50, '2026-12-01', '1.0.0', 'open', 'no ticket' FROM generate_series(1, $big) AS i" \
      -c "INSERT INTO replays (seq, replay) SELECT seq, $(blob seq) FROM games WHERE id LIKE 'big%'" \
      -c "VACUUM ANALYZE games, replays"
  fi
  startServer one "$postgresUrl"
  readTop "postgresql: open list, best 100" "$url" 100
  readTop "postgresql: open list, best 10" "$url" 10
  stopAll
fi
echo "Results in $out/table-rows.txt"
