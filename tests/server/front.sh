#!/usr/bin/env bash
# The nginx site the package ships, started here on a loopback port before two servers over one
# store: slow clients held by the front while a reader is answered, compressed and oversized bodies
# refused before a server sees them, the page's files with their caching, the player's address
# passed on and never taken from the player, and one server killed with -9 amid submissions with
# no acknowledged game lost and reads going on from the other.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# The site as a checkout has it, or as a package installed it.
site="${TILTSHOT_FRONT_SITE:-$here/../../packaging/server/nginx-site}"
# What the front needs of nginx's own configuration, in place of its events block.
main="${TILTSHOT_FRONT_MAIN:-$here/../../packaging/server/nginx-main}"
nginxBin="$(command -v nginx || echo /usr/sbin/nginx)"
# The site holds live games' watchers with nchan.
nchan=/usr/lib/nginx/modules/ngx_nchan_module.so
if [ ! -x "$nginxBin" ] || [ ! -f "$nchan" ]; then
  echo "SKIP: no nginx or no libnginx-mod-nchan (tools/setup.sh server-tests)"; exit 77
fi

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
mkdir -p "$front/web" "$front/cache" "$front/live"
makeSite() {  # makeSite PORT: before the two servers, its publisher's listener on the next port
  sed -e "s|^    listen 80;|    listen 127.0.0.1:$1;|" -e '/^    listen \[::\]:80;/d' \
    -e "s|^    listen 127.0.0.1:8092;|    listen 127.0.0.1:$(($1 + 1));|" \
    -e "s|^    server 127.0.0.1:8092;|    server 127.0.0.1:$(($1 + 1));|" \
    -e "s|^    server 127.0.0.1:8080 |    server ${first#http://} |" \
    -e "s|^    # server 127.0.0.1:8081 |    server ${second#http://} |" \
    -e "s|/var/lib/nginx/tiltshot-top |$front/cache |" -e "s|/var/lib/nginx/tiltshot-live |$front/live |" \
    -e "s|^    root /var/www/tiltshot;|    root $front/web;|" \
    -e "s|/etc/nginx/tiltshot-server-live-redis\*.conf;|$front/live-redis*.conf;|" \
    "$site" >"$front/site.conf"
  local want
  for want in "listen 127.0.0.1:$1;" "listen 127.0.0.1:$(($1 + 1));" "server 127.0.0.1:$(($1 + 1));" "server ${first#http://} " "server ${second#http://} " "$front/cache " \
    "$front/live " \
    "root $front/web;"; do
    grep -qF -- "$want" "$front/site.conf" || { echo "FAIL: the site has no line to make '$want' of"; exit 1; }
  done
}
# As root the workers run as root: the test's folders are its own.
user=""
[ "$(id -u)" = 0 ] && user="user root root;"
cat >"$front/nginx.conf" <<EOF
$user
load_module $nchan;
worker_processes 1;
daemon off;
pid $front/nginx.pid;
error_log $front/error.log;
include $main;
http {
    include /etc/nginx/mime.types;
    default_type application/octet-stream;
    access_log $front/access.log;
    # This test's stand-in for clients over IPv6 (everything here is on 127.0.0.1): the address
    # such a request names is the one the site sees.
    set_real_ip_from 127.0.0.1;
    real_ip_header X-Test-Client;
    client_body_temp_path $front/body;
    proxy_temp_path $front/proxy;
    fastcgi_temp_path $front/fastcgi;
    uwsgi_temp_path $front/uwsgi;
    scgi_temp_path $front/scgi;
    include $front/site.conf;
}
EOF
# A free port: one nginx could bind, tried a few times.
startFront() {
  local try i
  for try in $(seq 1 20); do
    port=$((20000 + RANDOM % 30000))
    makeSite "$port"
    : >"$front/error.log"
    "$nginxBin" -p "$front" -e "$front/error.log" -c "$front/nginx.conf" &
    frontPid=$!
    for i in $(seq 1 100); do
      [ "$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/healthz")" = 200 ] && return 0
      kill -0 "$frontPid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$frontPid" 2>/dev/null
    wait "$frontPid" 2>/dev/null
    frontPid=""
  done
  echo "FAIL: nginx did not start with the site"; cat "$front/error.log"; exit 1
}
startFront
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

# What the front sheds. A client that never finishes its headers is dropped within the front's
# 10 s, whatever it holds open.
exec {slowFd}<>"/dev/tcp/127.0.0.1/$port"
printf 'GET /api/games HTTP/1.1\r\nHost: slow\r\n' >&"$slowFd"
start=$SECONDS
timeout 30 cat <&"$slowFd" >/dev/null
took=$((SECONDS - start))
exec {slowFd}<&-
expect "a client that never ends its headers is dropped within 15 s (took $took s)" yes "$([ "$took" -le 15 ] && echo yes)"

# One address with 16 requests in hand (bodies still coming) gets 429 for a 17th from the front,
# another address is answered meanwhile.
head -c 100000 /dev/zero >"$work/slow-body"
holdOne() {
  curl -s -o /dev/null --max-time 90 --limit-rate 1K --interface 127.0.0.3 -H 'Expect:' \
    -H 'Content-Type: application/octet-stream' --data-binary @"$work/slow-body" "$url/api/games?name=held" &
  heldPids[$1]=$!
}
heldPids=()
for i in $(seq 0 15); do holdOne "$i"; done
# A probe that comes while the sixteen are still connecting takes a place, and one of them is
# refused instead: each one refused is started again before the next probe.
seventeenth=""
for i in $(seq 1 300); do
  for h in $(seq 0 15); do kill -0 "${heldPids[$h]}" 2>/dev/null || holdOne "$h"; done
  seventeenth="$(curl -s -o /dev/null -w '%{http_code}' --interface 127.0.0.3 "$url/api/games?top=1")"
  [ "$seventeenth" = 429 ] && break
  sleep 0.2
done
expect "a 17th request from one address while 16 are in hand" 429 "$seventeenth"
expect "refused as one request too many at once" yes \
  "$(grep -q 'limiting connections by zone "tiltshot_per_address"' "$front/error.log" && echo yes)"
expect "another address answered meanwhile" 200 "$(curl -s -o /dev/null -w '%{http_code}' --interface 127.0.0.4 "$url/api/games?top=1")"
kill "${heldPids[@]}" 2>/dev/null
wait "${heldPids[@]}" 2>/dev/null

# Requests to the API from one address: a burst of 20 past the rate, then 429.
codes=""
for i in $(seq 1 40); do codes+="$(curl -s -o /dev/null -w '%{http_code}' --interface 127.0.0.5 "$url/api/games/0$i") "; done
expect "the first 21 of a burst answered by a server" 21 "$(tr ' ' '\n' <<<"$codes" | head -n 21 | grep -c 404)"
expect "past them refused 429 (of 40: $codes)" yes "$(tr ' ' '\n' <<<"$codes" | grep -c 429 | awk '{print ($1 >= 10 ? "yes" : "no")}')"
expect "refused as requests too many" yes "$(grep -q 'limiting requests, excess' "$front/error.log" && echo yes)"

# An IPv6 client is its /64, however nginx writes its addresses: a burst from one /64 spread over
# its addresses is refused past the rate, the same from as many /64s is not.
sixCases=(
  # what                                          address (I the request's number)        429s
  "one /64, its addresses written in two ways"    "2001:db8::I 2001:db8:0:0:I:1:2:3"      some
  "one /64 with zeros inside"                     "2001::7:I:2:3:4 2001:0:0:7:I::5"       some
  "one /64 each"                                  "2001:db8:I::1 2001::I:1:2:3:4"         none
)
for ((c = 0; c < ${#sixCases[@]}; c += 3)); do
  read -r -a forms <<<"${sixCases[c + 1]}"
  refused=0
  for i in $(seq 1 40); do
    address="${forms[i % 2]//I/$((100 + c * 40 + i))}"
    code="$(curl -s -o /dev/null -w '%{http_code}' -H "X-Test-Client: $address" "$url/api/games/0$i")"
    [ "$code" = 429 ] && refused=$((refused + 1))
  done
  got=none
  [ "$refused" -ge 10 ] && got=some
  expect "${sixCases[c]}: 40 requests at once, $refused refused" "${sixCases[c + 2]}" "$got"
done

# The top is kept by top and list alone: 60 reads with parameters of their own (from many
# addresses, as a cache-busting flood comes) are one read of a server a second, and a read asked
# with a second top is answered and kept as its first.
before="$(requestsSeen GET /api/games)"
start=$SECONDS
busted=0
for i in $(seq 1 60); do
  code="$(curl -s -o /dev/null -w '%{http_code}' --interface "127.0.3.$i" "$url/api/games?top=7&list=open&_=$i$RANDOM")"
  [ "$code" = 200 ] && busted=$((busted + 1))
done
took=$((SECONDS - start))
expect "60 cache-busted reads answered" 60 "$busted"
seen=$(($(requestsSeen GET /api/games) - before))
expect "of them at most one a second reached a server ($seen in $took s)" yes "$([ "$seen" -le $((took + 2)) ] && echo yes)"
# /healthz: each is a write to the table, asked of a server at most once a second.
before="$(requestsSeen GET /healthz)"
start=$SECONDS
for i in $(seq 1 60); do curl -s -o /dev/null --interface "127.0.4.$i" "$url/healthz"; done
took=$((SECONDS - start))
seen=$(($(requestsSeen GET /healthz) - before))
expect "60 /healthz reached a server at most once a second ($seen in $took s)" yes "$([ "$seen" -le $((took + 2)) ] && echo yes)"
# The games played now, which every page showing the table asks for: the same.
before="$(requestsSeen GET /api/live)"
start=$SECONDS
for i in $(seq 1 60); do curl -s -o /dev/null --interface "127.0.5.$i" "$url/api/live"; done
took=$((SECONDS - start))
seen=$(($(requestsSeen GET /api/live) - before))
expect "60 lists of the games played now reached a server at most once a second ($seen in $took s)" yes \
  "$([ "$seen" -le $((took + 2)) ] && echo yes)"

# Games through the front in two streams; one server killed with -9 once some are in and while it
# holds one. Every game is answered (the front passes a dead server's requests to the other, a
# submission too) and every one answered 201 is in the table afterwards, read through the front.
games=24
for i in $(seq -w 1 $games); do variant "$game" "f00$i" "$work/game$i.tsr"; done
stream() {  # stream FIRST STEP LOG
  local i code
  for i in $(seq -w "$1" "$2" $games); do
    # Each game from an address of its own: the front's requests per address are not what is tested here.
    code="$(curl -s -o "$work/stream$1.body" -w '%{http_code}' --interface "127.0.1.$((10#$i))" -H 'Content-Type: application/octet-stream' \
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
reads=""
for i in $(seq 1 5); do
  request GET "/api/games?list=open&top=$i"
  reads+="$status $(field 'length'), "
done
expect "reads go on from the other server, each its own top" "200 1, 200 2, 200 3, 200 4, 200 5, " "$reads"
# A read asked with two tops is answered, and kept, for the first one alone.
request GET '/api/games?top=6&list=open&top=9'
expect "a read with two tops is answered for its first" 6 "$(field length)"
request GET '/api/games?top=6&list=open'
expect "and kept as such" 6 "$(field length)"

# The front holds at most 24 requests at a server (its threads are few): with the server's
# verifiers stopped, 30 games from 30 addresses put 24 in its hands and the other 6 are answered
# 503 with Retry-After at once, by the front; let go, the 24 are all kept.
secondVerifiers=($(pgrep -P "$serverPid"))
heldVerifiers+=("${secondVerifiers[@]}")
kill -STOP "${secondVerifiers[@]}"
for i in $(seq 1 30); do variant "$game" "m$(printf %04d "$i")" "$work/many$i.tsr"; done
pids=()
for i in $(seq 1 30); do
  curl -s -o /dev/null -D "$work/many$i.head" -w '%{http_code}\n' --interface "127.0.5.$i" \
    -H 'Content-Type: application/octet-stream' --data-binary @"$work/many$i.tsr" "$url/api/games?name=M$i" \
    >"$work/many$i.code" &
  pids+=($!)
done
for i in $(seq 1 300); do
  [ "$(cat "$work"/many*.code 2>/dev/null | grep -c 503)" -ge 6 ] && break
  sleep 0.1
done
expect "past 24 in a server's hands, games answered 503 by the front" 6 "$(cat "$work"/many*.code | grep -c 503)"
url="$second" waitVerifiers '(.busy + .waiting) == 24'
expect "24 games in the server's hands" 0 "$?"
expect "each 503 says when to come again" 6 "$(grep -il '^Retry-After: 5' "$work"/many*.head | wc -l)"
letVerifiersGo
wait "${pids[@]}"
expect "let go, the 24 are kept" 24 "$(cat "$work"/many*.code | grep -c '^20[01]$')"

# The address a server counts submissions by: the front's header only from the front's address.
# From 127.0.0.1 (trusted) each claimed address has its own count; from 127.0.0.2 the claim is
# ignored and the connection's address counts.
kill "$frontPid" 2>/dev/null
wait "$frontPid" 2>/dev/null
frontPid=""
stopServer
storeStart
startServer --workers 1 --submissions-per-minute 1 --trust-proxy 127.0.0.1
for i in 1 2 3 4 5 6 7 8; do variant "$game" "t000$i" "$work/trust$i.tsr"; done
# X-Forwarded-For alone counts by its last entry, the one the nearest proxy added; and an IPv6
# client counts by its /64, however many of its addresses it uses.
trustCases=(
  # game  from        header                                        status
  1       127.0.0.1   "X-Real-IP: 198.51.100.7"                     201
  2       127.0.0.1   "X-Real-IP: 198.51.100.7"                     429
  2       127.0.0.1   "X-Real-IP: 198.51.100.8"                     201
  3       127.0.0.2   "X-Real-IP: 198.51.100.9"                     201
  4       127.0.0.2   "X-Real-IP: 198.51.100.10"                    429
  5       127.0.0.1   "X-Forwarded-For: 198.51.100.50, 198.51.100.7" 429
  5       127.0.0.1   "X-Forwarded-For: 198.51.100.7, 198.51.100.51" 201
  6       127.0.0.1   "X-Real-IP: 2001:db8:1:2::1"                  201
  7       127.0.0.1   "X-Real-IP: 2001:db8:1:2:ffff::2"             429
  7       127.0.0.1   "X-Real-IP: 2001:db8:1:3::1"                  201
)
for ((c = 0; c < ${#trustCases[@]}; c += 4)); do
  code="$(curl -s -o /dev/null -w '%{http_code}' --interface "${trustCases[c + 1]}" \
    -H "${trustCases[c + 2]}" -H 'Content-Type: application/octet-stream' \
    --data-binary @"$work/trust${trustCases[c]}.tsr" "$url/api/games?name=T")"
  expect "game ${trustCases[c]} from ${trustCases[c + 1]} with ${trustCases[c + 2]}" "${trustCases[c + 3]}" "$code"
done

finish
