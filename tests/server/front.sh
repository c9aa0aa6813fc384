#!/usr/bin/env bash
# The nginx site the package ships, started here on a loopback port before two servers over one
# store: slow clients held by the front while a reader is answered, compressed and oversized bodies
# refused before a server sees them, the page's files with their caching, the player's address
# passed on and never taken from the player, and one server killed with -9 amid submissions with
# no acknowledged game lost and reads going on from the other.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# The site as a checkout has it, or as a package installed it.
site="${TILTSHOT_FRONT_SITE:-$here/../../packaging/server/nginx-site}"
nginxBin="$(command -v nginx || echo /usr/sbin/nginx)"
if [ ! -x "$nginxBin" ]; then echo "SKIP: no nginx (tools/setup.sh server-tests)"; exit 77; fi

firstPid=""
frontPid=""
slowPid=""
trap '[ -z "$slowPid" ] || kill "$slowPid" 2>/dev/null; [ -z "$frontPid" ] || kill "$frontPid" 2>/dev/null
  [ -z "$firstPid" ] || kill -9 "$firstPid" 2>/dev/null; cleanUp' EXIT

# Both servers write to one log: every request that reached either is in it.
limits=(--workers 2 --submissions-per-minute 100000 --trust-proxy 127.0.0.1)
startServer "${limits[@]}"
firstPid="$serverPid"
first="$url"
serverPid=""
startServer "${limits[@]}"
second="$url"
requestsSeen() { grep -c "\"$1 $2\"" "$work/server.log"; }

# The shipped site with this run's port, servers and folders; each change checked, so a site that
# no longer has the line fails here rather than testing something else.
front="$work/front"
mkdir -p "$front/web" "$front/cache"
makeSite() {  # makeSite PORT
  sed -e "s|^    listen 80;|    listen 127.0.0.1:$1;|" -e '/^    listen \[::\]:80;/d' \
    -e "s|^    server 127.0.0.1:8080 |    server ${first#http://} |" \
    -e "s|^    # server 127.0.0.1:8081 |    server ${second#http://} |" \
    -e "s|/var/lib/nginx/tiltshot-top |$front/cache |" -e "s|^    root /var/www/tiltshot;|    root $front/web;|" \
    "$site" >"$front/site.conf"
  local want
  for want in "listen 127.0.0.1:$1;" "server ${first#http://} " "server ${second#http://} " "$front/cache " \
    "root $front/web;"; do
    grep -qF -- "$want" "$front/site.conf" || { echo "FAIL: the site has no line to make '$want' of"; exit 1; }
  done
}
# As root the workers run as root: the test's folders are its own.
user=""
[ "$(id -u)" = 0 ] && user="user root root;"
cat >"$front/nginx.conf" <<EOF
$user
worker_processes 1;
daemon off;
pid $front/nginx.pid;
error_log $front/error.log;
events { worker_connections 2048; }
http {
    include /etc/nginx/mime.types;
    default_type application/octet-stream;
    access_log $front/access.log;
    client_body_temp_path $front/body;
    proxy_temp_path $front/proxy;
    fastcgi_temp_path $front/fastcgi;
    uwsgi_temp_path $front/uwsgi;
    scgi_temp_path $front/scgi;
    include $front/site.conf;
}
EOF
# A free port: one nginx could bind, tried a few times.
for try in $(seq 1 20); do
  port=$((20000 + RANDOM % 30000))
  makeSite "$port"
  : >"$front/error.log"
  "$nginxBin" -p "$front" -e "$front/error.log" -c "$front/nginx.conf" &
  frontPid=$!
  for i in $(seq 1 100); do
    [ "$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/healthz")" = 200 ] && break 2
    kill -0 "$frontPid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$frontPid" 2>/dev/null
  wait "$frontPid" 2>/dev/null
  frontPid=""
done
[ -n "$frontPid" ] || { echo "FAIL: nginx did not start with the site"; cat "$front/error.log"; exit 1; }
url="http://127.0.0.1:$port"
echo "the front on $url before $first and $second"

# 300 connections sending their headers a byte at a time (each far under the front's deadline per
# byte) while an honest reader asks for the top: the front holds them, the servers never see them.
slowClients() {  # slowClients PORT
  trap '' PIPE
  ulimit -n 4096 2>/dev/null
  local fds=() fd i k
  for i in $(seq 1 300); do
    exec {fd}<>"/dev/tcp/127.0.0.1/$1" || break
    fds+=("$fd")
  done
  local head=$'GET /api/games?list=open&top=10 HTTP/1.1\r\nHost: slow\r\nX-Slow: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n'
  for ((k = 0; k < ${#head}; k++)); do
    for fd in "${fds[@]}"; do printf '%s' "${head:k:1}" >&"$fd" 2>/dev/null; done
    [ "$k" = 2 ] && echo "${#fds[@]}" >"$work/slow.open"
    sleep 0.2
  done
}
slowClients "$port" &
slowPid=$!
for i in $(seq 1 300); do [ -s "$work/slow.open" ] && break; sleep 0.1; done
expect "300 slow connections open and sending" 300 "$(cat "$work/slow.open" 2>/dev/null)"
readWhileSlow="$(command curl --max-time 5 -s -o /dev/null -w '%{http_code}' "$url/api/games?list=open&top=10")"
expect "an honest read answered within 5 s meanwhile" 200 "$readWhileSlow"
kill "$slowPid" 2>/dev/null
wait "$slowPid" 2>/dev/null
slowPid=""

# Bodies the servers must never see, refused by the front: the server log gains no POST.
game="$replays/keys-game-over.tsr"
gzip -c "$game" >"$work/game.gz"
head -c $((4194304 + 1)) /dev/zero >"$work/over"
cases=(
  # what                       status  curl options
  "a gzip-encoded body"        415     "-H Content-Encoding:gzip --data-binary @$work/game.gz"
  "an identity-encoded body"   415     "-H Content-Encoding:identity --data-binary @$game"
  "a body over 4194304 bytes"  413     "--data-binary @$work/over"
)
for ((c = 0; c < ${#cases[@]}; c += 3)); do
  before="$(requestsSeen POST /api/games)"
  # shellcheck disable=SC2086
  request POST '/api/games?name=refused' -H 'Content-Type: application/octet-stream' ${cases[c + 2]}
  expect "${cases[c]}: refused by the front" "${cases[c + 1]}" "$status"
  expect "${cases[c]}: never reached a server" "$before" "$(requestsSeen POST /api/games)"
done

# The player's address goes to the server as the front saw it; what the player claims is dropped.
request GET /api/games/spoofed -H 'X-Real-IP: 203.0.113.9' -H 'X-Forwarded-For: 203.0.113.9'
expect "the server logs the front's view of the address, not the claimed one" "127.0.0.1" \
  "$(grep '"GET /api/games/spoofed"' "$work/server.log" | tail -n 1 | cut -d' ' -f2)"

# The page's files from the front itself: digest-named ones kept for good, the rest checked again,
# and a precompressed copy sent to a client that takes gzip.
printf '<!doctype html><title>t</title>\n' >"$front/web/index.html"
printf 'var a = 1;\n' >"$front/web/tiltshot.0123abcd4567.js"
gzip -c "$front/web/tiltshot.0123abcd4567.js" >"$front/web/tiltshot.0123abcd4567.js.gz"
cacheOf() { curl -s -o "$work/file" -D - "$@" | tr -d '\r' | sed -n 's/^[Cc]ache-[Cc]ontrol: //p'; }
expect "the page: checked again" "no-cache" "$(cacheOf "$url/")"
expect "a digest-named file: kept for good" "public, max-age=31536000, immutable" \
  "$(cacheOf "$url/tiltshot.0123abcd4567.js")"
curl -s -H 'Accept-Encoding: gzip' -o "$work/file" "$url/tiltshot.0123abcd4567.js"
expect "its precompressed copy sent as it is" same \
  "$(cmp -s "$work/file" "$front/web/tiltshot.0123abcd4567.js.gz" && echo same)"
expect "the page's files never asked of a server" 0 "$(grep -c '"GET /"\|"GET /tiltshot' "$work/server.log")"

# Games through the front in two streams; one server killed with -9 once some are in and while it
# holds one. Every game is answered (the front passes a dead server's requests to the other, a
# submission too) and every one answered 201 is in the table afterwards, read through the front.
games=24
for i in $(seq -w 1 $games); do variant "$game" "f00$i" "$work/game$i.tsr"; done
stream() {  # stream FIRST STEP LOG
  local i code
  for i in $(seq -w "$1" "$2" $games); do
    code="$(curl -s -o "$work/stream$1.body" -w '%{http_code}' -H 'Content-Type: application/octet-stream' \
      --data-binary @"$work/game$i.tsr" "$url/api/games?name=F$i")"
    echo "$code $(jq -r .id "$work/stream$1.body" 2>/dev/null) $(gameId "$work/game$i.tsr")" >>"$3"
  done
}
: >"$work/a.log"
: >"$work/b.log"
stream 1 2 "$work/a.log" &
a=$!
stream 2 2 "$work/b.log" &
b=$!
for i in $(seq 1 1200); do
  [ "$(cat "$work/a.log" "$work/b.log" | grep -c '^201 ')" -ge 6 ] && break
  kill -0 "$a" 2>/dev/null || kill -0 "$b" 2>/dev/null || break
  sleep 0.05
done
# Its verifiers held, so that a game is certainly in its hands when it dies.
firstVerifiers=($(pgrep -P "$firstPid"))
kill -STOP "${firstVerifiers[@]}"
url="$first" waitVerifiers '(.busy + .waiting) >= 1' || echo "FAIL: no game reached the first server"
kill -9 "$firstPid" "${firstVerifiers[@]}"
wait "$firstPid" 2>/dev/null
firstPid=""
wait "$a" "$b"
cat "$work/a.log" "$work/b.log" | sort -k3 >"$work/answers"
expect "every game answered, 201 or already there" "$games" "$(awk '$1 == 201 || $1 == 200' "$work/answers" | wc -l)"
request GET '/api/games?list=open&top=100'
missing=0
for id in $(awk '$1 == 201 {print $2}' "$work/answers"); do
  jq -e --arg id "$id" 'map(.id) | index($id) != null' <<<"$body" >/dev/null || missing=$((missing + 1))
done
expect "every game answered 201 is in the table" 0 "$missing"
reads=0
for i in $(seq 1 5); do
  request GET "/api/games?list=open&top=$i"
  [ "$status $(field 'length')" = "200 $i" ] && reads=$((reads + 1))
done
expect "reads go on from the other server, each its own top" 5 "$reads"

# The address a server counts submissions by: the front's header only from the front's address.
# From 127.0.0.1 (trusted) each claimed address has its own count; from 127.0.0.2 the claim is
# ignored and the connection's address counts.
kill "$frontPid" 2>/dev/null
wait "$frontPid" 2>/dev/null
frontPid=""
stopServer
storeStart
startServer --workers 1 --submissions-per-minute 1 --trust-proxy 127.0.0.1
for i in 1 2 3 4; do variant "$game" "t000$i" "$work/trust$i.tsr"; done
trustCases=(
  # game  from        X-Real-IP         status
  1       127.0.0.1   198.51.100.7      201
  2       127.0.0.1   198.51.100.7      429
  2       127.0.0.1   198.51.100.8      201
  3       127.0.0.2   198.51.100.9      201
  4       127.0.0.2   198.51.100.10     429
)
for ((c = 0; c < ${#trustCases[@]}; c += 4)); do
  code="$(curl -s -o /dev/null -w '%{http_code}' --interface "${trustCases[c + 1]}" \
    -H "X-Real-IP: ${trustCases[c + 2]}" -H 'Content-Type: application/octet-stream' \
    --data-binary @"$work/trust${trustCases[c]}.tsr" "$url/api/games?name=T")"
  expect "game ${trustCases[c]} from ${trustCases[c + 1]} as ${trustCases[c + 2]}" "${trustCases[c + 3]}" "$code"
done

finish
