#!/usr/bin/env bash
# Live games watched through the front in the shape it ships, beside tools/bench-busy-day.sh: the
# package's nginx site with nchan on a loopback port before the real tiltshot-server, started with
# --live-publish to the site's publisher; eleven real live games (the replay bot's, each from its
# own ticket, streamed to the server in real time by tiltshot_live_stream, a bundle every 250 ms),
# so every bundle a watcher gets is one the server checked and published; and long-poll watchers
# (bench/server/watchers.js) in three runs one after another:
#   few        10 watchers of one game
#   many       10,000 watchers of that game and 1,000 on each of the other ten
#   few-again  10 watchers, as the first
# Each run, over the same stretch of its games' play: the live games' send-to-check delay (p50,
# p99); every bundle's delivery to every watcher after the player sent it (p50, p99, max, against
# the delay + 1 s); the server's processor time in windows of 30 s (and its publishing thread's
# share); nginx's memory per watcher; and an honest reader's best ten meanwhile (p99), through the
# front and at the server itself. Then eleven games more, their watchers 10 and 20,000 by turns, a
# window each: the server's processor time with many watchers against the windows either side, so
# that the machine's own drift (its other work) falls on both alike.
# Then a watcher joining at minute 10 of a game (tools/bench-watch-join.sh, over 10 minutes).
#   tools/bench-watch.sh [output folder]      (default: bench/results/watch)
# Environment: TILTSHOT_BUILD_DIR (build/), TILTSHOT_BENCH_WINDOW_SECONDS (30, each processor-time
#   window), TILTSHOT_BENCH_WINDOWS (3, windows a run), TILTSHOT_BENCH_TURN_SECONDS (20, each
#   window of the turns), TILTSHOT_BENCH_TURN_PAIRS (3), TILTSHOT_WATCH_DELAY_MS (5000),
#   TILTSHOT_BENCH_NGINX_WORKERS (auto, as Debian's nginx.conf has it), TILTSHOT_BENCH_WATCH_JOIN (1; 0
#   leaves the late joiner out), TILTSHOT_BENCH_SERVER_CPUS, TILTSHOT_BENCH_FRONT_CPUS and
#   TILTSHOT_BENCH_WATCHER_CPUS (taskset lists; unset, anywhere; the watchers' unset, the front's):
#   the server with its players and readers, the front, and the watchers each on processors of
#   their own, as when the watchers' browsers are elsewhere and the front has its own machine.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TILTSHOT_BUILD_DIR:-$root/build}"
out="${1:-$root/bench/results/watch}"
window="${TILTSHOT_BENCH_WINDOW_SECONDS:-30}"
windows="${TILTSHOT_BENCH_WINDOWS:-3}"
turn="${TILTSHOT_BENCH_TURN_SECONDS:-20}"
pairs="${TILTSHOT_BENCH_TURN_PAIRS:-3}"
delay="${TILTSHOT_WATCH_DELAY_MS:-5000}"
# Each run measures from this long after its games start, so that every run measures the same
# stretch of play (checking costs more as a game's waves fill): the delay and the 20,000
# watchers' connecting fit in it.
lead=20
seconds=$((window * windows))
# The bot's games outlast a run (the lead, the measured part and the time to stop) and the turns.
longest=$((lead + seconds + 60))
[ $(((2 * pairs + 1) * (turn + 10) + 30)) -le "$longest" ] || longest=$(((2 * pairs + 1) * (turn + 10) + 30))
minutes=$((longest / 60 + 1))

"$root/tools/setup.sh" tests
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target tiltshot-server tiltshot_replay_bot tiltshot_live_stream >/dev/null
server="$build/server/tiltshot-server"
bot="$build/tests/tiltshot_replay_bot"
streamer="$build/tests/tiltshot_live_stream"
onServerCpus=()
[ -z "${TILTSHOT_BENCH_SERVER_CPUS:-}" ] || onServerCpus=(taskset -c "$TILTSHOT_BENCH_SERVER_CPUS")
onFrontCpus=()
[ -z "${TILTSHOT_BENCH_FRONT_CPUS:-}" ] || onFrontCpus=(taskset -c "$TILTSHOT_BENCH_FRONT_CPUS")
onWatcherCpus=("${onFrontCpus[@]}")
[ -z "${TILTSHOT_BENCH_WATCHER_CPUS:-}" ] || onWatcherCpus=(taskset -c "$TILTSHOT_BENCH_WATCHER_CPUS")
site="$root/packaging/server/nginx-site"
nginxBin="$(command -v nginx || echo /usr/sbin/nginx)"
mkdir -p "$out"
ulimit -n "$(ulimit -Hn)"
work="$(mktemp -d)"
chmod 755 "$work"
# Only this script's own jobs still running: a number long waited for may be another's by now.
stopAll() {
  local pid
  for pid in $(jobs -pr); do kill "$pid" 2>/dev/null && { wait "$pid" 2>/dev/null || true; }; done
}
trap 'stopAll; rm -rf "$work"' EXIT
table="$out/watch.txt"
: >"$table"
row() { printf '%-66s %s\n' "$1" "$2" | tee -a "$table"; }
echo "# $(date -u +%F) $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg) at the start; open files $(ulimit -n)" |
  tee -a "$table"
portFree() { ! ss -Htln "sport = :$1" | grep -q .; }
nowMs() { echo $(($(date +%s%N) / 1000000)); }

# The server publishes to the front and the front proxies to the server: both ports are chosen
# first, the server started, then the shipped site, its ports and folders this run's, with enough
# connections for the watchers.
f="$work/front"
mkdir -p "$f/web" "$f/cache" "$f/live"
started=""
for try in $(seq 20); do
  port=$((20000 + RANDOM % 30000))
  portFree "$port" && portFree $((port + 1)) && portFree $((port + 2)) || continue
  backend="127.0.0.1:$((port + 2))"
  pub="http://127.0.0.1:$((port + 1))/pub"
  "${onServerCpus[@]}" "$server" --listen "$backend" --db "sqlite:$work/table$try.db" --trust-proxy 127.0.0.1 \
    --live-publish "$pub" --watch-delay-ms "$delay" --tickets-per-minute 100000 --live-address-games 100000 \
    2>"$work/server.log" &
  serverPid=$!
  up=""
  for _ in $(seq 600); do
    curl -fs -o /dev/null "http://$backend/healthz" && { up=yes; break; }
    kill -0 "$serverPid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$up" ]; then
    kill "$serverPid" 2>/dev/null || true
    wait "$serverPid" 2>/dev/null || true
    continue
  fi
  sed -e "s|^    listen 80;|    listen 127.0.0.1:$port backlog=4096;|" -e '/^    listen \[::\]:80;/d' \
    -e "s|^    listen 127.0.0.1:8092;|    listen 127.0.0.1:$((port + 1));|" \
    -e "s|^    server 127.0.0.1:8092;|    server 127.0.0.1:$((port + 1));|" \
    -e "s|^    server 127.0.0.1:8080 |    server $backend |" \
    -e "s|/var/lib/nginx/tiltshot-top |$f/cache |" -e "s|/var/lib/nginx/tiltshot-live |$f/live |" \
    -e "s|^    root /var/www/tiltshot;|    root $f/web;|" "$site" >"$f/site.conf"
  grep -qF "listen 127.0.0.1:$((port + 1));" "$f/site.conf" && grep -qF "server 127.0.0.1:$((port + 1));" "$f/site.conf" &&
    grep -qF "server $backend " "$f/site.conf" ||
    { echo "the shipped site no longer has the lines this script changes" >&2; exit 1; }
  cat >"$f/nginx.conf" <<EOF
$([ "$(id -u)" = 0 ] && echo "user root root;")
load_module /usr/lib/nginx/modules/ngx_nchan_module.so;
worker_processes ${TILTSHOT_BENCH_NGINX_WORKERS:-auto};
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
  "${onFrontCpus[@]}" "$nginxBin" -p "$f" -e "$f/error.log" -c "$f/nginx.conf" &
  frontPid=$!
  for _ in $(seq 100); do
    curl -fs -o /dev/null "http://127.0.0.1:$port/healthz" && { started=yes; break; }
    kill -0 "$frontPid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$started" ] && break
  for p in "$frontPid" "$serverPid"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
done
[ -n "$started" ] || { echo "the server and nginx did not start:" >&2; cat "$work/server.log" "$f/error.log" >&2; exit 1; }
front="http://127.0.0.1:$port"
row "front" "$front, publisher $pub, $(pgrep -c -P "$frontPid") workers"

# statusOf FILE FIELD: the field of a watchers process's last status line, 0 before it has one.
statusOf() { local v; v="$(tail -n1 "$1" 2>/dev/null | jq -r ".$2 // 0" 2>/dev/null)"; echo "${v:-0}"; }
# Processor time of a process, in clock ticks.
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# The server's publishing thread's, by its name.
publisherTicks() { grep -l '^live-publish$' /proc/"$serverPid"/task/*/comm | sed 's|/comm$|/stat|' | xargs awk '{print $14 + $15}'; }
# The server's threads' time runnable but waiting for a processor, in ms: how much the machine's
# other work holds it back.
serverWaitMs() { cat /proc/"$serverPid"/task/*/schedstat 2>/dev/null | awk '{t += $2} END {printf "%d", t / 1e6}'; }
frontTicks() { local t=0 p; for p in $(pgrep -P "$frontPid"); do t=$((t + $(ticks "$p"))); done; echo "$t"; }
watcherTicks() { local t=0 p; for p in "${watchPids[@]}"; do t=$((t + $(ticks "$p" 2>/dev/null || echo 0))); done; echo "$t"; }
nginxRss() { local kb=0 p; for p in $(pgrep -P "$frontPid"); do kb=$((kb + $(awk '/^VmRSS/ {print $2}' "/proc/$p/status"))); done; echo "$kb"; }
hz="$(getconf CLK_TCK)"
# quantiles FILE: p50 / p99 / max of a sorted column of numbers.
quantiles() {
  awk '{v[NR] = $1} END {if (NR) printf "%s / %s / %s", v[int(NR * 0.5) + 1], v[int(NR * 0.99) + 1], v[NR]}' "$1"
}
# The bot's styles that play on to the end of their minutes.
styles=(dodge hunt)

# startGames NAME: eleven games of NAME's own, from tickets of their own (a joiner starts from the
# oldest message its channel keeps), streamed from now on; sets ids, big, others, streamPids and
# startedMs, and returns once the big game's channel is at the front. The bot's games are made
# before the clock starts.
startGames() {
  local name="$1" i
  ids=()
  streamPids=()
  for i in $(seq 0 10); do
    curl -fs -X POST "http://$backend/api/tickets" >"$work/$name.ticket$i"
    "$bot" "$work/$name.game$i.tsr" "$(jq -r .seed "$work/$name.ticket$i")" "${styles[$((i % 2))]}" "$minutes" >/dev/null
  done
  startedMs="$(nowMs)"
  for i in $(seq 0 10); do
    "${onServerCpus[@]}" "$streamer" "http://$backend" "$(jq -r .ticket "$work/$name.ticket$i")" "$work/$name.game$i.tsr" \
      name="watched$i" log="$work/$name.sent$i" >"$work/$name.stream$i" &
    streamPids+=($!)
  done
  # Each game's id comes with its first answer.
  for i in $(seq 0 10); do
    for _ in $(seq 300); do
      ids[i]="$(grep -m1 -o '"id":"[0-9a-f]\{16\}"' "$work/$name.stream$i" 2>/dev/null | cut -d'"' -f4 || true)"
      [ -n "${ids[i]}" ] && break
      sleep 0.1
    done
    [ -n "${ids[i]}" ] || { echo "$name: game $i did not start streaming:" >&2; cat "$work/$name.stream$i" >&2; exit 1; }
  done
  big="${ids[0]}"
  others=("${ids[@]:1}")
  # Each game's channel is there once its first bundle has been held for the delay.
  for _ in $(seq 300); do
    [ "$(curl -s -o /dev/null -w '%{http_code}' "$front/api/live/$big/sub")" = 200 ] && break
    sleep 0.1
  done
}

# startWatchers NAME CROWD...: each crowd one node process, under its own open-file limit; sets
# watchPids and total, and returns once all watch (watching), or after a minute's bound.
startWatchers() {
  local name="$1" i=0 k crowd g
  shift
  watchPids=()
  total=0
  for crowd in "$@"; do
    # BIG:N is N watchers of the big game, OTHERS0-4:N N of each of the other games 0 to 4.
    crowd="${crowd//BIG/$big}"
    if [[ "$crowd" =~ ^OTHERS([0-9])-([0-9]):([0-9]+)$ ]]; then
      local n="${BASH_REMATCH[3]}"
      crowd=""
      for ((k = BASH_REMATCH[1]; k <= BASH_REMATCH[2]; k++)); do crowd+="${others[k]}:$n "; done
    fi
    : >"$work/$name.$i.status"
    # shellcheck disable=SC2086
    # The watchers stand for browsers on other machines: here they take only what the server and
    # the front leave of the processors.
    TILTSHOT_WATCH_FIRST_ADDRESS=$((total / 2 + 1)) nice -n 10 "${onWatcherCpus[@]}" node "$root/bench/server/watchers.js" "$port" "$work/$name.$i.status" 2 $crowd &
    watchPids+=($!)
    for g in $crowd; do total=$((total + ${g#*:})); done
    i=$((i + 1))
  done
  for _ in $(seq 600); do
    watching=0
    for ((k = 0; k < i; k++)); do
      watching=$((watching + $(statusOf "$work/$name.$k.status" watching)))
    done
    [ "$watching" -ge "$total" ] && break
    sleep 0.1
  done
}

stopProcesses() {
  local p
  for p in "$@"; do kill "$p" 2>/dev/null || true; done
  for p in "$@"; do wait "$p" 2>/dev/null || true; done
}

# checkDelays NAME FROM TO: the send-to-check delay of every bundle sent from FROM to TO (ms of the
# wall clock), sorted, and those bundles as "ID AT SENT ANSWERED" in NAME.sent.
checkDelays() {
  local name="$1" i
  for i in $(seq 0 10); do
    awk -v id="${ids[i]}" -v from="$2" -v to="$3" '$2 >= from && $2 <= to {print id, $0}' "$work/$name.sent$i"
  done >"$work/$name.sent"
  awk '{print $4 - $3}' "$work/$name.sent" | sort -n
}

# run NAME CROWD...: the games for the whole run, then the watchers, then the measured part.
run() {
  local name="$1" k
  shift
  startGames "$name"
  local baseRss
  baseRss="$(nginxRss)"
  startWatchers "$name" "$@"
  # The measured part from its fixed time into the games.
  local heldAfter=$(($(nowMs) - startedMs))
  while [ "$(nowMs)" -lt $((startedMs + lead * 1000)) ]; do sleep 0.1; done
  local fromMs serverFrom publisherFrom frontFrom watchersFrom waitFrom rss w cpus=() publishing=() loads=() fronts=() crowds=() waits=() mark
  fromMs="$(nowMs)"
  # An honest reader meanwhile: the best ten, one read each 100 ms (under the front's rate for one
  # address; it keeps the answer a second), each timed.
  for _ in $(seq $((seconds * 1000 / 110))); do
    "${onServerCpus[@]}" curl -s -o /dev/null -w '%{http_code} %{time_total}\n' "$front/api/games?top=10"
    sleep 0.1
  done >"$work/$name.reads" &
  local readerPid=$!
  # And one at the server itself, no front between: what the server's reads cost apart from the
  # front's share of the machine.
  for _ in $(seq $((seconds * 1000 / 110))); do
    "${onServerCpus[@]}" curl -s -o /dev/null -w '%{http_code} %{time_total}\n' "http://$backend/api/games?top=10"
    sleep 0.1
  done >"$work/$name.direct" &
  local directPid=$!
  for ((w = 1; w <= windows; w++)); do
    serverFrom="$(ticks "$serverPid")"
    publisherFrom="$(publisherTicks)"
    frontFrom="$(frontTicks)"
    watchersFrom="$(watcherTicks)"
    waitFrom="$(serverWaitMs)"
    mark=$((fromMs + w * window * 1000))
    while [ "$(nowMs)" -lt "$mark" ]; do sleep 0.05; done
    cpus+=($((($(ticks "$serverPid") - serverFrom) * 1000 / hz)))
    publishing+=($((($(publisherTicks) - publisherFrom) * 1000 / hz)))
    fronts+=($((($(frontTicks) - frontFrom) * 1000 / hz)))
    crowds+=($((($(watcherTicks) - watchersFrom) * 1000 / hz)))
    waits+=($(($(serverWaitMs) - waitFrom)))
    loads+=("$(cut -d' ' -f1 /proc/loadavg)")
  done
  local toMs
  toMs="$(nowMs)"
  rss="$(nginxRss)"
  local streaming=0 p
  for p in "${streamPids[@]}"; do kill -0 "$p" 2>/dev/null && streaming=$((streaming + 1)); done
  wait "$readerPid" "$directPid" || true
  # What was sent in the measured part reaches its watchers a delay later.
  sleep $((delay / 1000 + 2))
  stopProcesses "${watchPids[@]}" "${streamPids[@]}"
  checkDelays "$name" "$fromMs" "$toMs" >"$work/$name.checks"
  # Every delivery of those bundles to a watcher, after the player's send.
  cat "$work/$name".*.status.times | awk '
    NR == FNR { sent[$1 " " $2] = $3; next }
    ($1 " " $2) in sent { print $3 - sent[$1 " " $2] }' "$work/$name.sent" - |
    sort -n >"$work/$name.delays"
  local n p99 refused=0 dropped=0 sum=0 c
  n="$(wc -l <"$work/$name.delays")"
  p99="$(awk -v n="$n" 'NR == int(n * 0.99) + 1 {print; exit}' "$work/$name.delays")"
  for ((k = 0; k < ${#watchPids[@]}; k++)); do
    refused=$((refused + $(statusOf "$work/$name.$k.status" refused)))
    dropped=$((dropped + $(statusOf "$work/$name.$k.status" dropped)))
  done
  for c in "${cpus[@]}"; do sum=$((sum + c)); done
  row "$name: watchers held" "$watching of $total (refused $refused, dropped $dropped), ${heldAfter} ms into the games"
  row "$name: live games streaming to the measured part's end" "$streaming of 11"
  row "$name: bundles sent in the measured part / their deliveries" "$(wc -l <"$work/$name.sent") / $n"
  row "$name: send to check, ms p50 / p99 / max" "$(quantiles "$work/$name.checks")"
  row "$name: player's send to watcher, ms p50 / p99 / max (delay $delay)" "$(quantiles "$work/$name.delays")"
  row "$name: p99 within the delay + 1 s" "$([ -n "$p99" ] && [ "$p99" -le $((delay + 1000)) ] && echo yes || echo NO)"
  row "$name: tiltshot-server processor ms, each ${window} s window" "${cpus[*]} (mean $((sum / windows)))"
  row "$name:   of which its publishing thread's" "${publishing[*]}"
  row "$name:   its threads' ms waiting for a processor, each window" "${waits[*]}"
  row "$name: nginx's processor ms (its workers), each window" "${fronts[*]}"
  row "$name: the watchers' processor ms (niced), each window" "${crowds[*]}"
  row "$name: the machine's load at each window's end" "${loads[*]}"
  row "$name: nginx memory, KB (before the watchers / with them)" "$baseRss / $rss"
  row "$name: nginx memory per watcher, KB" "$(awk -v a="$baseRss" -v b="$rss" -v n="$total" 'BEGIN {printf "%.1f", (b - a) / n}')"
  row "$name: top ten through the front, reads answered 200 / of" \
    "$(awk '$1 == 200' "$work/$name.reads" | wc -l) / $(wc -l <"$work/$name.reads")"
  row "$name: top ten through the front, ms p50 / p99 / max" "$(awk '{print $2 * 1000}' "$work/$name.reads" | sort -n |
    awk '{v[NR] = $1} END {printf "%.1f / %.1f / %.1f", v[int(NR * 0.5) + 1], v[int(NR * 0.99) + 1], v[NR]}')"
  row "$name: top ten at the server itself, ms p50 / p99 / max (of $(wc -l <"$work/$name.direct"))" "$(awk '{print $2 * 1000}' "$work/$name.direct" | sort -n |
    awk '{v[NR] = $1} END {printf "%.1f / %.1f / %.1f", v[int(NR * 0.5) + 1], v[int(NR * 0.99) + 1], v[NR]}')"
}

# alternating: the same eleven games throughout, their watchers 10 and 20,000 by turns, a window
# each, so that the machine's own drift (other work on it slows every process's time) falls on
# both alike: each 20,000-watcher window set against the 10-watcher windows either side of it.
alternating() {
  local name=alternating w fromMs serverFrom publisherFrom waitFrom cpus=() publishing=() loads=() checks=() waits=()
  startGames "$name"
  for ((w = 0; w <= 2 * pairs; w++)); do
    if ((w % 2 == 0)); then
      startWatchers "$name.$w" BIG:10
    else
      startWatchers "$name.$w" BIG:5000 BIG:5000 OTHERS0-4:1000 OTHERS5-9:1000
    fi
    sleep 1
    fromMs="$(nowMs)"
    serverFrom="$(ticks "$serverPid")"
    publisherFrom="$(publisherTicks)"
    waitFrom="$(serverWaitMs)"
    while [ "$(nowMs)" -lt $((fromMs + turn * 1000)) ]; do sleep 0.05; done
    cpus+=($((($(ticks "$serverPid") - serverFrom) * 1000 / hz)))
    publishing+=($((($(publisherTicks) - publisherFrom) * 1000 / hz)))
    waits+=($(($(serverWaitMs) - waitFrom)))
    loads+=("$(cut -d' ' -f1 /proc/loadavg)")
    checks+=("$(checkDelays "$name" "$fromMs" "$(nowMs)" | awk '{v[NR] = $1} END {print v[int(NR * 0.99) + 1]}')")
    stopProcesses "${watchPids[@]}"
  done
  stopProcesses "${streamPids[@]}"
  local ratios=() few
  for ((w = 1; w < 2 * pairs; w += 2)); do
    few=$(((cpus[w - 1] + cpus[w + 1]) / 2))
    ratios+=("$(awk -v a="${cpus[w]}" -v b="$few" 'BEGIN {printf "%.2f", a / b}')")
  done
  row "$name: tiltshot-server processor ms, ${turn} s windows, 10 / 20,000 watchers by turns" "${cpus[*]}"
  row "$name:   of which its publishing thread's" "${publishing[*]}"
  row "$name:   its threads' ms waiting for a processor" "${waits[*]}"
  row "$name:   send to check, ms p99" "${checks[*]}"
  row "$name:   the machine's load at each window's end" "${loads[*]}"
  row "$name: each 20,000 window over the mean of the 10 either side" "${ratios[*]}"
}

# The many in four processes of 5,000, so that no one watcher process falls behind its sockets.
if [ -n "${TILTSHOT_BENCH_WATCH_RUNS:-}" ]; then
  # Runs of 10 watchers alone, to see what the games' own variation is.
  for ((nth = 1; nth <= TILTSHOT_BENCH_WATCH_RUNS; nth++)); do run "few$nth" BIG:10; done
  exit 0
fi
run few BIG:10
run many BIG:5000 BIG:5000 OTHERS0-4:1000 OTHERS5-9:1000
run few-again BIG:10
alternating

stopAll
[ "${TILTSHOT_BENCH_WATCH_JOIN:-1}" = 0 ] || "$root/tools/bench-watch-join.sh" "$out"
