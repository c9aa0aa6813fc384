#!/usr/bin/env bash
# Live games watched through the front in the shape it ships, beside tools/bench-busy-day.sh: the
# package's nginx site with nchan on a loopback port before the real tiltshot-server, eleven live
# games fed through the server's own publisher (tiltshot_live_feed: a bundle each 250 ms, held for
# the watch delay), and long-poll watchers (bench/server/watchers.js) in two runs side by side:
#   few     10 watchers of one game
#   many    10,000 watchers of that game and 1,000 on each of the other ten
# Each run: every bundle's delivery to every watcher after its hand-over (p50, p99, max, against
# the delay + 1 s), the server's and the publisher's processor time, nginx's memory per watcher,
# and an honest reader's best ten through the front meanwhile (p99).
# Then a watcher joining at minute 10 of a game (tools/bench-watch-join.sh, over 10 minutes).
#   tools/bench-watch.sh [output folder]      (default: bench/results/watch)
# Environment: TILTSHOT_BUILD_DIR (build/), TILTSHOT_BENCH_SECONDS (15, each run's measured part),
#   TILTSHOT_WATCH_DELAY_MS (5000), TILTSHOT_BENCH_WATCH_JOIN (1; 0 leaves the late joiner out).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TILTSHOT_BUILD_DIR:-$root/build}"
out="${1:-$root/bench/results/watch}"
seconds="${TILTSHOT_BENCH_SECONDS:-15}"
delay="${TILTSHOT_WATCH_DELAY_MS:-5000}"

"$root/tools/setup.sh" tests
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target tiltshot-server tiltshot_live_feed >/dev/null
server="$build/server/tiltshot-server"
feed="$build/bench/tiltshot_live_feed"
site="$root/packaging/server/nginx-site"
nginxBin="$(command -v nginx || echo /usr/sbin/nginx)"
mkdir -p "$out"
ulimit -n "$(ulimit -Hn)"
work="$(mktemp -d)"
chmod 755 "$work"
pids=()
stopAll() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null && { wait "$pid" 2>/dev/null || true; }; done
  pids=()
}
trap 'stopAll; rm -rf "$work"' EXIT
table="$out/watch.txt"
: >"$table"
row() { printf '%-66s %s\n' "$1" "$2" | tee -a "$table"; }
echo "# $(date -u +%F) $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg) at the start; open files $(ulimit -n)" |
  tee -a "$table"

"$server" --listen 127.0.0.1:0 --db "sqlite:$work/table.db" --trust-proxy 127.0.0.1 2>"$work/server.log" &
serverPid=$!
pids+=($serverPid)
for _ in $(seq 600); do
  line="$(grep -m1 -o 'listening on 127\.0\.0\.1:[0-9]*' "$work/server.log" 2>/dev/null || true)"
  [ -n "$line" ] && curl -fs -o /dev/null "http://${line#listening on }/healthz" && break
  sleep 0.1
done
[ -n "$line" ] || { echo "the server did not start" >&2; cat "$work/server.log" >&2; exit 1; }
backend="${line#listening on }"

# The shipped site, its ports and folders this run's, with enough connections for the watchers.
f="$work/front"
mkdir -p "$f/web" "$f/cache" "$f/live"
for try in $(seq 20); do
  port=$((20000 + RANDOM % 30000))
  sed -e "s|^    listen 80;|    listen 127.0.0.1:$port backlog=4096;|" -e '/^    listen \[::\]:80;/d' \
    -e "s|^    listen 127.0.0.1:8092;|    listen 127.0.0.1:$((port + 1));|" \
    -e "s|^    server 127.0.0.1:8080 |    server $backend |" \
    -e "s|/var/lib/nginx/tiltshot-top |$f/cache |" -e "s|/var/lib/nginx/tiltshot-live |$f/live |" \
    -e "s|^    root /var/www/tiltshot;|    root $f/web;|" "$site" >"$f/site.conf"
  grep -qF "listen 127.0.0.1:$((port + 1));" "$f/site.conf" && grep -qF "server $backend " "$f/site.conf" ||
    { echo "the shipped site no longer has the lines this script changes" >&2; exit 1; }
  cat >"$f/nginx.conf" <<EOF
$([ "$(id -u)" = 0 ] && echo "user root root;")
load_module /usr/lib/nginx/modules/ngx_nchan_module.so;
worker_processes auto;
daemon off;
pid $f/nginx.pid;
error_log $f/error.log;
worker_rlimit_nofile $(ulimit -n);
events { worker_connections 30000; }
http {
    include /etc/nginx/mime.types;
    default_type application/octet-stream;
    access_log off;
    client_body_temp_path $f/body;
    proxy_temp_path $f/proxy;
    fastcgi_temp_path $f/fastcgi;
    uwsgi_temp_path $f/uwsgi;
    scgi_temp_path $f/scgi;
    include $f/site.conf;
}
EOF
  : >"$f/error.log"
  "$nginxBin" -p "$f" -e "$f/error.log" -c "$f/nginx.conf" &
  frontPid=$!
  started=""
  for _ in $(seq 100); do
    curl -fs -o /dev/null "http://127.0.0.1:$port/healthz" && { started=yes; break; }
    kill -0 "$frontPid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$started" ] && break
  kill "$frontPid" 2>/dev/null || true
  wait "$frontPid" 2>/dev/null || true
done
[ -n "$started" ] || { echo "nginx did not start with the site:" >&2; cat "$f/error.log" >&2; exit 1; }
pids+=($frontPid)
front="http://127.0.0.1:$port"
pub="http://127.0.0.1:$((port + 1))/pub"
row "front" "$front, publisher $pub, $(pgrep -c -P "$frontPid") workers"

# statusOf FILE FIELD: the field of a watchers process's last status line, 0 before it has one.
statusOf() { local v; v="$(tail -n1 "$1" 2>/dev/null | jq -r ".$2 // 0" 2>/dev/null)"; echo "${v:-0}"; }
# Processor time of a process, in clock ticks.
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
nginxRss() { local kb=0 p; for p in $(pgrep -P "$frontPid"); do kb=$((kb + $(awk '/^VmRSS/ {print $2}' "/proc/$p/status"))); done; echo "$kb"; }
hz="$(getconf CLK_TCK)"
runs=0

# run NAME WATCHERS...: the feed for the whole run, then the watchers (each argument one node
# process, under its own open-file limit), then the measured part.
run() {
  local name="$1" i watchPids=() total=0 crowd
  shift
  # Games of this run's own: a joiner starts from the oldest message its channel keeps.
  runs=$((runs + 1))
  big="00000000000${runs}b000"
  others=()
  for i in $(seq 0 9); do others+=("0000000000${runs}000a$i"); done
  : >"$work/$name.fed"
  "$feed" "$pub" "$delay" 250 200 $((seconds + 60 + delay / 1000)) "$work/$name.fed" "$big" "${others[@]}" &
  local feedPid=$!
  pids+=($feedPid)
  # Each game's channel is there once its first bundle has been held for the delay.
  for _ in $(seq 300); do
    [ "$(curl -s -o /dev/null -w '%{http_code}' "$front/api/live/$big/sub")" = 200 ] && break
    sleep 0.1
  done
  local baseRss
  baseRss="$(nginxRss)"
  i=0
  for crowd in "$@"; do
    # BIG:N is N watchers of the run's big game, OTHERS0-4:N N of each of the other games 0 to 4.
    crowd="${crowd//BIG/$big}"
    if [[ "$crowd" =~ ^OTHERS([0-9])-([0-9]):([0-9]+)$ ]]; then
      local n="${BASH_REMATCH[3]}" k
      crowd=""
      for ((k = BASH_REMATCH[1]; k <= BASH_REMATCH[2]; k++)); do crowd+="${others[k]}:$n "; done
    fi
    : >"$work/$name.$i.status"
    # shellcheck disable=SC2086
    TILTSHOT_WATCH_FIRST_ADDRESS=$((total / 2 + 1)) node "$root/bench/server/watchers.js" "$port" "$work/$name.$i.status" 2 $crowd &
    watchPids+=($!)
    pids+=($!)
    for g in $crowd; do total=$((total + ${g#*:})); done
    i=$((i + 1))
  done
  # All watching, or a minute's bound.
  local watching=0
  for _ in $(seq 600); do
    watching=0
    for ((k = 0; k < i; k++)); do
      watching=$((watching + $(statusOf "$work/$name.$k.status" watching)))
    done
    [ "$watching" -ge "$total" ] && break
    sleep 0.1
  done
  sleep 2
  local fromMs=$(($(date +%s%N) / 1000000)) serverFrom feedFrom rss
  serverFrom="$(ticks "$serverPid")"
  feedFrom="$(ticks "$feedPid")"
  # An honest reader: the best ten, one read each 100 ms (under the front's rate for one address;
  # it keeps the answer a second), each timed.
  local r
  for r in $(seq $((seconds * 1000 / 110))); do
    curl -s -o /dev/null -w '%{http_code} %{time_total}\n' "$front/api/games?top=10"
    sleep 0.1
  done >"$work/$name.reads"
  local toMs=$(($(date +%s%N) / 1000000))
  local serverCpu=$(( ($(ticks "$serverPid") - serverFrom) * 1000 / hz ))
  local feedCpu=$(( ($(ticks "$feedPid") - feedFrom) * 1000 / hz ))
  rss="$(nginxRss)"
  for p in "${watchPids[@]}"; do kill "$p"; done
  for p in "${watchPids[@]}"; do wait "$p" 2>/dev/null || true; done
  kill "$feedPid" 2>/dev/null || true
  wait "$feedPid" 2>/dev/null || true
  # Every delivery of a bundle handed over in the measured part, after its hand-over.
  cat "$work/$name".*.status.times | awk -v from="$fromMs" -v to="$toMs" '
    NR == FNR { fed[$1 " " $2] = $3; next }
    ($1 " " $2) in fed { h = fed[$1 " " $2]; if (h >= from && h <= to) print $3 - h }' "$work/$name.fed" - |
    sort -n >"$work/$name.delays"
  local n p50 p99 max
  n="$(wc -l <"$work/$name.delays")"
  p50="$(awk -v n="$n" 'NR == int(n * 0.50) + 1 {print; exit}' "$work/$name.delays")"
  p99="$(awk -v n="$n" 'NR == int(n * 0.99) + 1 {print; exit}' "$work/$name.delays")"
  max="$(tail -n1 "$work/$name.delays")"
  local refused dropped
  refused=0
  dropped=0
  for ((k = 0; k < i; k++)); do
    refused=$((refused + $(statusOf "$work/$name.$k.status" refused)))
    dropped=$((dropped + $(statusOf "$work/$name.$k.status" dropped)))
  done
  row "$name: watchers held" "$watching of $total (refused $refused, dropped $dropped)"
  row "$name: deliveries measured" "$n"
  row "$name: delivery after hand-over, ms p50 / p99 / max (delay $delay)" "$p50 / $p99 / $max"
  row "$name: p99 within the delay + 1 s" "$([ -n "$p99" ] && [ "$p99" -le $((delay + 1000)) ] && echo yes || echo NO)"
  row "$name: tiltshot-server processor ms over $((toMs - fromMs)) ms" "$serverCpu"
  row "$name: publisher (the server's own fan-out code) processor ms" "$feedCpu"
  row "$name: nginx memory, KB (before the watchers / with them)" "$baseRss / $rss"
  row "$name: nginx memory per watcher, KB" "$(awk -v a="$baseRss" -v b="$rss" -v n="$total" 'BEGIN {printf "%.1f", (b - a) / n}')"
  row "$name: top ten through the front, reads answered 200 / of" \
    "$(awk '$1 == 200' "$work/$name.reads" | wc -l) / $(wc -l <"$work/$name.reads")"
  row "$name: top ten through the front, ms p50 / p99 / max" "$(awk '{print $2 * 1000}' "$work/$name.reads" | sort -n |
    awk '{v[NR] = $1} END {printf "%.1f / %.1f / %.1f", v[int(NR * 0.5) + 1], v[int(NR * 0.99) + 1], v[NR]}')"
}
# The many in four processes of 5,000, so that no one watcher process falls behind its sockets.
run few BIG:10
run many BIG:5000 BIG:5000 OTHERS0-4:1000 OTHERS5-9:1000
run few-again BIG:10

stopAll
[ "${TILTSHOT_BENCH_WATCH_JOIN:-1}" = 0 ] || "$root/tools/bench-watch-join.sh" "$out"
