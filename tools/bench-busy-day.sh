#!/usr/bin/env bash
# A busy day for the world table in the shape it ships: the package's nginx site on a loopback port
# before the real tiltshot-server, measured in four parts, each printed as rows of one table:
#   reads   the best ten through the front, the same bytes as a static file from the same nginx,
#           and the bare server, wrk runs alternating round by round
#   hold    many connections held open at once (slow headers, idle keep-alive, trickled bodies;
#           bench/server/hold_open.js) while an honest client reads and submits through the front
#   padded  the padded-replay attack from several loopback addresses (bench/server/pad_replay.cpp)
#           while an honest client submits
#   kill    two servers on one PostgreSQL behind the front, one killed with -9 amid submissions:
#           every acknowledged game looked for in the table, reads from the other counted
#   fanout  the front's own floods (cache-busted reads, /healthz, slow headers on Debian's 768
#           connections a worker) on a 2-worker nginx, with the site TILTSHOT_BENCH_BEFORE_SITE names
#           (an older one, under Debian's events block) and as shipped (with nginx-main)
#   tools/bench-busy-day.sh [output folder]      (default: bench/results/busy-day)
# Environment: TILTSHOT_BUILD_DIR (build/), TILTSHOT_BENCH_PARTS ("reads hold padded kill fanout"),
#   TILTSHOT_BENCH_SECONDS (10, each wrk run), TILTSHOT_BENCH_ROUNDS (3), TILTSHOT_BENCH_HOLD
#   (10000 connections), TILTSHOT_BENCH_GAMES (100000, the table's size for the reads).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TILTSHOT_BUILD_DIR:-$root/build}"
out="${1:-$root/bench/results/busy-day}"
seconds="${TILTSHOT_BENCH_SECONDS:-10}"
rounds="${TILTSHOT_BENCH_ROUNDS:-3}"
hold="${TILTSHOT_BENCH_HOLD:-10000}"
games="${TILTSHOT_BENCH_GAMES:-100000}"
parts=" ${TILTSHOT_BENCH_PARTS:-reads hold padded kill fanout} "

"$root/tools/setup.sh" tests
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target tiltshot-server tiltshot_pad_replay tiltshot_replay_variant >/dev/null
server="$build/server/tiltshot-server"
site="$root/packaging/server/nginx-site"
game="$root/tests/replays/keys-game-over.tsr"
nginxBin="$(command -v nginx || echo /usr/sbin/nginx)"
mkdir -p "$out"
# Ten thousand sockets a side, nginx's and the holder's: as many open files as the machine lets.
ulimit -n "$(ulimit -Hn)"
work="$(mktemp -d)"
chmod 755 "$work"
pids=()
frontPid=""
stopAll() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null && { wait "$pid" 2>/dev/null || true; }; done
  pids=()
  if [ -n "$frontPid" ]; then { kill "$frontPid" 2>/dev/null || true; }; wait "$frontPid" 2>/dev/null || true; frontPid=""; fi
}
trap 'stopAll; [ "$(type -t stopPostgres)" != function ] || stopPostgres; rm -rf "$work"' EXIT

table="$out/busy-day.txt"
: >"$table"
: >"$out/busy-day-wrk.txt"
row() { printf '%-66s %s\n' "$1" "$2" | tee -a "$table"; }
{ echo "# $(date -u +%F) $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg) at the start; open files $(ulimit -n)"; } |
  tee -a "$table"

# startServer NAME STORE [options]: a server on a port of its own choosing; sets url and serverPid.
startServer() {
  local name="$1" store="$2" line
  shift 2
  "$server" --listen 127.0.0.1:0 --db "$store" "$@" 2>"$work/$name.log" &
  serverPid=$!
  pids+=($serverPid)
  for _ in $(seq 600); do
    line="$(grep -m1 -o 'listening on 127\.0\.0\.1:[0-9]*' "$work/$name.log" 2>/dev/null || true)"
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

# startFront URL...: the shipped site on a free loopback port before those servers, and beside it
# on another port the folder $work/static served plain; sets front and static.
# frontSite (the shipped site), frontWorkers (auto) and frontEvents (the connections this script
# holds) say which front; frontRate=off sets the per-client request rate aside.
startFront() {
  local f="$work/front" upstreams="" target try port site="${frontSite:-$site}" params
  mkdir -p "$f/web" "$f/cache" "$f/live" "$work/static"
  # Each server as the site names its first, with its own limits.
  local events="${frontEvents:-}"
  [ -n "$events" ] || events="worker_rlimit_nofile $(ulimit -n);
events { worker_connections 30000; }"
  params="$(sed -n 's/^    server 127\.0\.0\.1:8080 \(.*\);$/\1/p' "$site")"
  for target in "$@"; do upstreams+="    server ${target#http://} $params;\n"; done
  for try in $(seq 20); do
    port=$((20000 + RANDOM % 30000))
    sed -e "s|^    listen 80;|    listen 127.0.0.1:$port backlog=4096;|" -e '/^    listen \[::\]:80;/d' \
      -e '/^    server 127.0.0.1:8080 /d' -e '/^    # server 127.0.0.1:8081 /d' \
      -e "s|^upstream tiltshot_servers {|&\n$upstreams|" \
      -e "s|/var/lib/nginx/tiltshot-top |$f/cache |" -e "s|/var/lib/nginx/tiltshot-live |$f/live |" \
      -e "s|^    root /var/www/tiltshot;|    root $f/web;|" \
      -e "s|^    listen 127.0.0.1:8092;|    listen 127.0.0.1:$((port + 2));|" \
      -e "s|^    server 127.0.0.1:8092;|    server 127.0.0.1:$((port + 2));|" \
      "$site" >"$f/site.conf"
    [ "${frontRate:-on}" = on ] || sed -i '/^ *limit_req zone=/d' "$f/site.conf"
    grep -qF "listen 127.0.0.1:$port " "$f/site.conf" && grep -qF "root $f/web;" "$f/site.conf" &&
      grep -qF "listen 127.0.0.1:$((port + 2));" "$f/site.conf" &&
      [ "$(grep -c "^    server 127.0.0.1:[0-9]* " "$f/site.conf")" = $# ] ||
      { echo "the shipped site no longer has the lines this script changes" >&2; exit 1; }
    # Debian's nginx.conf as it ships, but for the connections: 768 a worker there.
    cat >"$f/nginx.conf" <<EOF
$([ "$(id -u)" = 0 ] && echo "user root root;")
load_module /usr/lib/nginx/modules/ngx_nchan_module.so;
worker_processes ${frontWorkers:-auto};
daemon off;
pid $f/nginx.pid;
error_log $f/error.log;
$events
http {
    sendfile on;
    tcp_nopush on;
    include /etc/nginx/mime.types;
    default_type application/octet-stream;
    access_log off;
    client_body_temp_path $f/body;
    proxy_temp_path $f/proxy;
    fastcgi_temp_path $f/fastcgi;
    uwsgi_temp_path $f/uwsgi;
    scgi_temp_path $f/scgi;
    include $f/site.conf;
    server {
        listen 127.0.0.1:$((port + 1));
        root $work/static;
        keepalive_timeout 15s;
        location / { default_type application/json; }
    }
}
EOF
    : >"$f/error.log"
    "$nginxBin" -p "$f" -e "$f/error.log" -c "$f/nginx.conf" &
    frontPid=$!
    for _ in $(seq 100); do
      if curl -fs -o /dev/null "http://127.0.0.1:$port/healthz"; then
        front="http://127.0.0.1:$port"
        static="http://127.0.0.1:$((port + 1))"
        return
      fi
      kill -0 "$frontPid" 2>/dev/null || break
      sleep 0.1
    done
    { kill "$frontPid" 2>/dev/null || true; }; wait "$frontPid" 2>/dev/null || true; frontPid=""
  done
  echo "nginx did not start with the site:" >&2
  cat "$f/error.log" >&2
  exit 1
}

# Another game with the same result (keys the rules only note down pressed before play): the table
# names a game by what it plays, so a new version text alone would be the same entry.
variant() { "$build/tests/tiltshot_replay_variant" "$1" "$3" tag "$2"; }

# wrkRate URL: requests a second over $seconds s, 2 threads, 16 connections (the site's cap for
# one address); also appends wrk's report to busy-day-wrk.txt.
wrkRate() {
  wrk -t2 -c16 -d"${seconds}s" --latency "$1" >"$work/wrk.txt"
  { echo "== $1"; cat "$work/wrk.txt"; } >>"$out/busy-day-wrk.txt"
  if grep -q 'Non-2xx' "$work/wrk.txt"; then echo "wrk: answers not 2xx from $1" >&2; grep 'Non-2xx' "$work/wrk.txt" >&2; fi
  awk '/Requests\/sec:/ { print int($2) }' "$work/wrk.txt"
}

# percentile P FILE: the P-th percentile of a column of numbers (nearest rank).
percentile() {
  sort -n "$2" | awk -v p="$1" '{ v[NR] = $1 } END { if (NR == 0) { print "-"; exit } i = int((NR * p + 99) / 100); if (i < 1) i = 1; print v[i] }'
}
ms() { awk '{ printf "%.1f", $1 * 1000 }' <<<"$1"; }

# honestReads N FILE: N reads of the best ten through the front, one after another; codes and
# seconds in FILE.
honestReads() {
  local i
  : >"$2"
  for i in $(seq "$1"); do
    # Each from a player's address of its own: many players read, none a hundred times a second.
    curl -s --max-time 30 --interface "127.0.2.$((i % 250 + 1))" -o /dev/null -w '%{http_code} %{time_total}\n' \
      "$front/api/games?list=open&top=10" >>"$2" || true
  done
}
# honestSubmissions TAG N FILE: N distinct games sent through the front at once, each by its own
# player (address 127.0.1.I) and waited for up to 90 s (the front's own wait); codes and seconds
# in FILE.
honestSubmissions() {
  local i senders=()
  for i in $(seq 1 "$2"); do
    variant "$game" "$(printf '%s%04d' "$1" "$i")" "$work/honest$i.tsr"
    curl -s --max-time 90 --interface "127.0.1.$i" -o /dev/null -w '%{http_code} %{time_total}\n' \
      -H 'Content-Type: application/octet-stream' --data-binary @"$work/honest$i.tsr" \
      "$front/api/games?name=honest" >"$work/honest$i.txt" &
    senders+=($!)
  done
  wait "${senders[@]}" || true
  cat "$work"/honest[0-9]*.txt >"$3"
  rm -f "$work"/honest[0-9]*.txt
}
# summary FILE: "verified/all, median and worst seconds" of an honestSubmissions file.
summary() {
  awk '{ print $2 }' "$1" >"$work/times"
  echo "$(grep -c '^201 ' "$1" || true) of $(wc -l <"$1") verified (201); median $(ms "$(percentile 50 "$work/times")") ms, worst $(ms "$(percentile 100 "$work/times")") ms; answers: $(cut -d' ' -f1 "$1" | sort | uniq -c | awk '{ printf "%s%s x%s", sep, $2, $1; sep = ", " }')"
}

if [[ $parts == *" reads "* || $parts == *" hold "* || $parts == *" padded "* ]]; then
  # One machine: one server on SQLite with a table of $games games, the front before it.
  startServer schema "sqlite:$work/table.db"
  stopAll
  sqlite3 "$work/table.db" "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $games)
    INSERT INTO games (id, name, score, wave, date, version)
    SELECT printf('bench%059d', i), 'player' || (i % 997), (i * 7919) % 100000, 1 + i % 30, '2026-12-01', '1.0.0'
    FROM n;
    INSERT INTO replays (seq, replay) SELECT seq, x'00' FROM games;"
  startServer one "sqlite:$work/table.db" --trust-proxy 127.0.0.1
  bare="$url"
  # The reads part asks from one address far past any player's rate: that rate set aside here.
  frontRate=off startFront "$bare"
fi

if [[ $parts == *" reads "* ]]; then
  echo "== reads: the best ten, $rounds rounds of ${seconds} s each, alternating" | tee -a "$table"
  curl -fs -o "$work/static/top10.json" "$bare/api/games?list=open&top=10"
  curl -fs -o "$work/front.json" "$front/api/games?list=open&top=10"
  cmp -s "$work/static/top10.json" "$work/front.json" || { echo "the front's top differs from the server's" >&2; exit 1; }
  # Two seconds each first, not counted: the caches and the store's connection warm.
  for target in "$front/api/games?list=open&top=10" "$static/top10.json" "$bare/api/games?list=open&top=10"; do
    wrk -t2 -c16 -d2s "$target" >/dev/null
  done
  : >"$work/ratios"
  for r in $(seq "$rounds"); do
    # The order turns round by round, so neither side always runs on a cooler machine.
    if ((r % 2)); then
      f="$(wrkRate "$front/api/games?list=open&top=10")"; s="$(wrkRate "$static/top10.json")"
    else
      s="$(wrkRate "$static/top10.json")"; f="$(wrkRate "$front/api/games?list=open&top=10")"
    fi
    b="$(wrkRate "$bare/api/games?list=open&top=10")"
    ratio="$(awk -v f="$f" -v s="$s" 'BEGIN { printf "%.2f", f / s }')"
    echo "$ratio" >>"$work/ratios"
    row "round $r: front / static nginx / bare server, req/s ($(wc -c <"$work/front.json") bytes)" \
      "$f / $s / $b   front/static ${ratio}x, bare/static $(awk -v b="$b" -v s="$s" 'BEGIN { printf "%.2f", b / s }')x"
  done
  row "front/static, median of $rounds rounds" "$(percentile 50 "$work/ratios")x"
fi

if [[ $parts == *" hold "* ]]; then
  echo "== hold: $hold connections held open against the front" | tee -a "$table"
  # The same reads with nothing held first: what the loaded machine alone gives.
  honestReads 300 "$work/reads-quiet.txt"
  awk '{ print $2 }' "$work/reads-quiet.txt" >"$work/times"
  row "honest reads of the best ten, nothing held: p50 / p99 / worst" \
    "$(ms "$(percentile 50 "$work/times")") / $(ms "$(percentile 99 "$work/times")") / $(ms "$(percentile 100 "$work/times")") ms, $(grep -c '^200 ' "$work/reads-quiet.txt" || true) of $(wc -l <"$work/reads-quiet.txt") answered 200"
  : >"$work/hold.status"
  node "$root/bench/server/hold_open.js" "${front##*:}" "$hold" "$work/hold.status" &
  holder=$!
  # Until the count is reached, or it stops growing for 15 s (whatever limits it), within 3 minutes.
  best=0; still=0
  for _ in $(seq 180); do
    sleep 1
    now="$(tail -n 1 "$work/hold.status" | jq -r '.open' 2>/dev/null || true)"
    now="${now:-0}"
    [ "$now" -ge "$hold" ] && break
    if [ "$now" -gt "$best" ]; then best="$now"; still=0; else still=$((still + 1)); fi
    [ "$still" -ge 15 ] && break
  done
  tail -n 1 "$work/hold.status" >"$work/hold.before"
  from="$(wc -l <"$work/hold.status")"
  honestReads 300 "$work/reads.txt"
  honestSubmissions b 8 "$work/submits.txt"
  tail -n 1 "$work/hold.status" >"$work/hold.after"
  kill "$holder"; wait "$holder" 2>/dev/null || true
  awk '{ print $2 }' "$work/reads.txt" >"$work/times"
  # Dropped connections come back within a second or so; the fewest open over the honest client's
  # time counts, not the moment it ended.
  row "connections open when the honest client began / fewest while it ran" \
    "$(jq -r .open "$work/hold.before") / $(tail -n +"$from" "$work/hold.status" | jq -s 'map(.open) | min') (kinds at the start: $(jq -c .kinds "$work/hold.before"))"
  row "  dropped by the front meanwhile and opened again; failed to open" \
    "$(($(jq -r .closed "$work/hold.after") - $(jq -r .closed "$work/hold.before"))); $(jq -r .failed "$work/hold.after")"
  row "honest reads of the best ten: p50 / p99 / worst ($(wc -l <"$work/reads.txt") reads)" \
    "$(ms "$(percentile 50 "$work/times")") / $(ms "$(percentile 99 "$work/times")") / $(ms "$(percentile 100 "$work/times")") ms, $(grep -c '^200 ' "$work/reads.txt" || true) answered 200"
  row "honest submissions meanwhile" "$(summary "$work/submits.txt")"
  limited="$(grep -o 'worker_connections are not enough\|Too many open files\|Cannot assign requested address' "$work/front/error.log" 2>/dev/null | sort | uniq -c | tr '\n' ';' || true)"
  row "what nginx's log says limited it" "${limited:-nothing}"
fi

if [[ $parts == *" padded "* ]]; then
  echo "== padded: the padded-replay attack from 127.0.0.2-5, 9 games each, against the front" | tee -a "$table"
  # Each a different game (another version text), so a remembered failure does not answer it.
  for a in 2 3 4 5; do
    for j in $(seq 1 9); do
      variant "$game" "p${a}${j}00" "$work/pad-base.tsr"
      "$build/bench/tiltshot_pad_replay" "$work/pad-base.tsr" "$work/pad$a$j.tsr" 4190000 edit
    done
  done
  row "one padded replay" "$(wc -c <"$work/pad21.tsr") bytes, from a game of $(wc -c <"$game") bytes, its score edited"
  attackers=()
  for a in 2 3 4 5; do
    for j in $(seq 1 9); do
      curl -s --max-time 180 --interface "127.0.0.$a" -o /dev/null -w "%{http_code} %{time_total}\n" \
        -H 'Content-Type: application/octet-stream' --data-binary @"$work/pad$a$j.tsr" \
        "$front/api/games?name=padder" >"$work/attack$a$j.txt" 2>/dev/null &
      attackers+=($!)
    done
  done
  # The honest client starts once the verifiers are busy with the attack.
  for _ in $(seq 600); do
    curl -s "$bare/healthz" | jq -e '.verifiers.busy >= 1' >/dev/null 2>&1 && break
    sleep 0.1
  done
  honestSubmissions h 8 "$work/padded-submits.txt"
  row "honest submissions during the attack" "$(summary "$work/padded-submits.txt")"
  row "the server's verifiers when the honest client ended" "$(curl -s "$bare/healthz" | jq -c .verifiers)"
  kill "${attackers[@]}" 2>/dev/null || true
  wait "${attackers[@]}" 2>/dev/null || true
  cat "$work"/attack*.txt >"$work/attack.txt"
  row "the attack's answers by then (000: still waiting)" \
    "$(cut -d' ' -f1 "$work/attack.txt" | sort | uniq -c | awk '{ printf "%s%s x%s", sep, $2, $1; sep = ", " }')"
fi
stopAll

if [[ $parts == *" kill "* ]]; then
  echo "== kill: two servers on PostgreSQL behind the front, one killed with -9 amid submissions" | tee -a "$table"
  source "$root/tests/server/postgres.sh"
  startPostgres
  limits=(--submissions-per-minute 100000 --trust-proxy 127.0.0.1)
  startServer first "$postgresUrl" "${limits[@]}"
  first="$url"; firstPid="$serverPid"
  startServer second "$postgresUrl" "${limits[@]}"
  startFront "$first" "$url"
  n=40
  for i in $(seq -w 1 $((2 * n))); do variant "$game" "k00$i" "$work/kill$i.tsr"; done
  stream() {  # stream FIRST LOG: every other game from FIRST, answers and ids in LOG
    local i code
    for i in $(seq -w "$1" 2 $((2 * n))); do
      code="$(curl -s --max-time 120 -o "$work/stream$1.body" -w '%{http_code}' -H 'Content-Type: application/octet-stream' \
        --data-binary @"$work/kill$i.tsr" "$front/api/games?name=K$i" || true)"
      echo "$code $(jq -r .id "$work/stream$1.body" 2>/dev/null) $(date +%s.%N)" >>"$2"
    done
  }
  reader() {  # a different top each time, so most are read from a server and not the front's cache
    local i=0
    while :; do
      i=$((i + 1))
      echo "$(curl -s --max-time 30 -o /dev/null -w '%{http_code}' "$front/api/games?list=open&top=$((1 + i % 100))") $(date +%s.%N)" >>"$work/reads.log"
      sleep 0.05
    done
  }
  : >"$work/a.log"; : >"$work/b.log"; : >"$work/reads.log"
  stream 1 "$work/a.log" & sa=$!
  stream 2 "$work/b.log" & sb=$!
  reader & rd=$!
  for _ in $(seq 1200); do
    [ "$(cat "$work/a.log" "$work/b.log" | grep -c '^201 ')" -ge $((n / 2)) ] && break
    sleep 0.05
  done
  # The moment a game is with the first server's verifiers, if one comes within 10 s.
  for _ in $(seq 100); do
    curl -s --max-time 5 "$first/healthz" | jq -e '.verifiers | .busy + .waiting >= 1' >/dev/null 2>&1 && break
    sleep 0.1
  done
  inHand="$(curl -s --max-time 5 "$first/healthz" | jq -r '.verifiers | .busy + .waiting' 2>/dev/null || echo "?")"
  killedAt="$(date +%s.%N)"
  kill -9 "$firstPid" $(pgrep -P "$firstPid") 2>/dev/null || true
  wait "$sa" "$sb" || true
  kill "$rd"; wait "$rd" 2>/dev/null || true
  cat "$work/a.log" "$work/b.log" >"$work/answers"
  psql -qAt "$postgresUrl" -c "SELECT id FROM games" | sort >"$work/stored"
  awk '$1 == 201 || $1 == 200 { print $2 }' "$work/answers" | sort -u >"$work/acked"
  row "games sent / answered 201 or 200 / other answers" \
    "$((2 * n)) / $(wc -l <"$work/acked") / $(awk '$1 != 201 && $1 != 200' "$work/answers" | wc -l)"
  row "  answered after the kill" "$(awk -v t="$killedAt" '$3 > t' "$work/answers" | wc -l) ($(awk -v t="$killedAt" '$3 > t { print $1 }' "$work/answers" | sort | uniq -c | awk '{ printf "%s%s x%s", sep, $2, $1; sep = ", " }'))"
  row "  games with the killed server's verifiers when it died" "$inHand"
  row "acknowledged games missing from the table afterwards" "$(comm -23 "$work/acked" "$work/stored" | wc -l)"
  row "reads after the kill: answered 200 / all" \
    "$(awk -v t="$killedAt" '$2 > t && $1 == 200' "$work/reads.log" | wc -l) / $(awk -v t="$killedAt" '$2 > t' "$work/reads.log" | wc -l)"
  stopAll
fi
if [[ $parts == *" fanout "* ]]; then
  echo "== fanout: the front's own floods on a 2-worker nginx, an older site (Debian's events block) and as shipped" | tee -a "$table"
  stopAll
  startServer fan "sqlite:$work/fan.db"
  stopAll
  sqlite3 "$work/fan.db" "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000)
    INSERT INTO games (id, name, score, wave, date, version)
    SELECT printf('fan%061d', i), 'player' || (i % 997), (i * 7919) % 100000, 1 + i % 30, '2026-12-01', '1.0.0'
    FROM n;
    INSERT INTO replays (seq, replay) SELECT seq, x'00' FROM games;"
  startServer fan "sqlite:$work/fan.db" --trust-proxy 127.0.0.1
  fanServer="$url"
  # flood KIND ADDRESSES EACH: that many requests at once from each address (127.0.6.A), again
  # and again for $seconds s; the answers' codes in $work/flood.codes.
  flood() {
    local kind="$1" addresses="$2" each="$3" a
    : >"$work/flood.codes"
    local until=$((SECONDS + seconds)) floods=()
    for a in $(seq 1 "$addresses"); do
      (
        while [ $SECONDS -lt $until ]; do
          urls=()
          for k in $(seq 1 "$each"); do
            case "$kind" in
              bust) urls+=("$front/api/games?list=open&top=10&bust=$a$k$RANDOM$RANDOM") ;;
              health) urls+=("$front/healthz") ;;
            esac
          done
          curl -s --no-progress-meter --max-time 100 --parallel --parallel-max "$each" --interface "127.0.6.$a" \
            -w '%{stderr}%{http_code}\n' "${urls[@]}" >/dev/null 2>>"$work/flood.$a.codes" || true
        done
      ) &
      floods+=($!)
    done
    local seen
    seen="$(wc -l <"$work/fan.log")"
    sleep 1
    honestReads 200 "$work/fan-reads.txt"
    honestSubmissions "${side:0:1}${kind:0:1}" 10 "$work/fan-submits.txt"
    wait "${floods[@]}" 2>/dev/null || true
    cat "$work"/flood.*.codes >"$work/flood.codes"
    rm -f "$work"/flood.*.codes
    reachedServer="$(tail -n +"$((seen + 1))" "$work/fan.log" | grep -c '"GET /api/games"\|"GET /healthz"' || true)"
  }
  fanRows() {  # fanRows WHAT
    awk '{ print $2 }' "$work/fan-reads.txt" >"$work/times"
    row "$1: honest reads p50 / p99 / worst" \
      "$(ms "$(percentile 50 "$work/times")") / $(ms "$(percentile 99 "$work/times")") / $(ms "$(percentile 100 "$work/times")") ms, $(grep -c '^200 ' "$work/fan-reads.txt" || true) of $(wc -l <"$work/fan-reads.txt") answered 200"
    row "$1: honest games" "$(summary "$work/fan-submits.txt")"
    [ ! -s "$work/flood.codes" ] ||
      row "$1: the flood's answers" "$(grep -x '[0-9]*' "$work/flood.codes" | sort | uniq -c | awk '{ printf "%s%s x%s", sep, $2, $1; sep = ", " }')"
  }
  debianEvents="events { worker_connections 768; }"
  shippedEvents="include $root/packaging/server/nginx-main;"
  for side in before shipped; do
    if [ "$side" = before ]; then
      [ -n "${TILTSHOT_BENCH_BEFORE_SITE:-}" ] || continue
      frontSite="$TILTSHOT_BENCH_BEFORE_SITE"; events="$debianEvents"
    else
      frontSite="$site"; events="$shippedEvents"
    fi
    frontSite="$frontSite" frontWorkers=2 frontEvents="$events" startFront "$fanServer"
    flood bust 26 15
    fanRows "$side: 390 cache-busted reads at once from 26 addresses"
    row "$side:   reads that reached the server meanwhile" "$reachedServer"
    row "$side:   nginx's log" "$(grep -o 'could not allocate node[^,]*\|no live upstreams' "$work/front/error.log" | sort | uniq -c | tr '\n' ';' || true)"
    flood health 10 10
    fanRows "$side: 100 /healthz at once from 10 addresses"
    row "$side:   /healthz and reads that reached the server meanwhile" "$reachedServer"
    : >"$work/flood.codes"
    : >"$work/hold.status"
    node "$root/bench/server/hold_open.js" "${front##*:}" 2000 "$work/hold.status" &
    holder=$!
    for _ in $(seq 60); do
      sleep 1
      now="$(tail -n 1 "$work/hold.status" | jq -r '.open' 2>/dev/null || true)"
      [ "${now:-0}" -ge 2000 ] && break
    done
    honestReads 100 "$work/fan-reads.txt"
    honestSubmissions "${side:0:1}s" 8 "$work/fan-submits.txt"
    row "$side: 2,000 slow connections (hold_open.js), open when the honest client ended" "$(tail -n 1 "$work/hold.status" | jq -r .open)"
    kill "$holder"; wait "$holder" 2>/dev/null || true
    fanRows "$side: 2,000 slow connections"
    { kill "$frontPid" 2>/dev/null || true; }; wait "$frontPid" 2>/dev/null || true; frontPid=""
  done
  row "store rows after the fanout part" "$(sqlite3 "$work/fan.db" 'SELECT count(*) FROM games')"
fi

echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$table"
echo "Results in $table"
