# The shipped nginx site with nchan under an nginx of the test's own, for the scripts that watch
# live games through the front (tests/server/watch.sh, tests/e2e/live_watch.sh). Sourced after
# `work` (a scratch folder) is set; startFront needs `url`, the server the front stands before.
frontRoot="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
site="${TILTSHOT_FRONT_SITE:-$frontRoot/packaging/server/nginx-site}"
main="${TILTSHOT_FRONT_MAIN:-$frontRoot/packaging/server/nginx-main}"
liveRedis="${TILTSHOT_FRONT_LIVE_REDIS:-$frontRoot/packaging/server/nginx-live-redis}"
nginxBin="$(command -v nginx || echo /usr/sbin/nginx)"
nchan=/usr/lib/nginx/modules/ngx_nchan_module.so
redisBin="$(command -v redis-server || echo /usr/bin/redis-server)"
frontPids=()

# stopPids PID...: each asked to stop and waited for, killed if still there after 30 s; empty ones
# skipped.
stopPids() {
  local pid i
  for pid in "$@"; do
    [ -n "$pid" ] || continue
    kill "$pid" 2>/dev/null
    for i in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
}

# startFront NAME [REDIS_PORT]: the shipped site under an nginx of its own in $work/NAME, on free
# loopback ports: pub (the publisher's listener) and sub (the public one) are set to their URLs.
# With a Redis port, the package's file for several fronts on one Redis is linked where the site
# looks for it, and the site's Redis is that port.
startFront() {
  local name="$1" redis="${2:-}" dir="$work/$1" try i port pubPort
  mkdir -p "$dir/web" "$dir/cache" "$dir/live"
  for try in $(seq 1 20); do
    port=$((20000 + RANDOM % 30000))
    pubPort=$((port + 1))
    local edits=(-e "s|^    listen 80;|    listen 127.0.0.1:$port;|" -e '/^    listen \[::\]:80;/d'
      -e "s|^    listen 127.0.0.1:8092;|    listen 127.0.0.1:$pubPort;|"
      -e "s|^    server 127.0.0.1:8092;|    server 127.0.0.1:$pubPort;|"
      -e "s|^    server 127.0.0.1:8080 |    server ${url#http://} |"
      -e "s|/var/lib/nginx/tiltshot-top |$dir/cache |" -e "s|/var/lib/nginx/tiltshot-live |$dir/live |"
      -e "s|^    root /var/www/tiltshot;|    root $dir/web;|"
      -e "s|/etc/nginx/tiltshot-server-live-redis\*.conf;|$dir/live-redis*.conf;|")
    local wants=("listen 127.0.0.1:$port;" "listen 127.0.0.1:$pubPort;" "server 127.0.0.1:$pubPort;"
      "server ${url#http://} " "$dir/live " "$dir/live-redis*.conf;")
    [ -z "$redis" ] || edits+=(-e "s|redis://127.0.0.1:6379;|redis://127.0.0.1:$redis;|")
    sed "${edits[@]}" "$site" >"$dir/site.conf"
    for want in "${wants[@]}"; do
      grep -qF -- "$want" "$dir/site.conf" || { echo "FAIL: the site has no line to make '$want' of"; exit 1; }
    done
    rm -f "$dir/live-redis.conf"
    if [ -n "$redis" ]; then
      grep -qF "redis://127.0.0.1:$redis;" "$dir/site.conf" ||
        { echo "FAIL: the site names no Redis at 127.0.0.1:6379"; exit 1; }
      ln -s "$liveRedis" "$dir/live-redis.conf"
    fi
    cat >"$dir/nginx.conf" <<EOF
$([ "$(id -u)" = 0 ] && echo "user root root;")
load_module $nchan;
worker_processes 1;
daemon off;
pid $dir/nginx.pid;
error_log $dir/error.log;
include $main;
http {
    include /etc/nginx/mime.types;
    default_type application/octet-stream;
    access_log $dir/access.log;
    client_body_temp_path $dir/body;
    proxy_temp_path $dir/proxy;
    fastcgi_temp_path $dir/fastcgi;
    uwsgi_temp_path $dir/uwsgi;
    scgi_temp_path $dir/scgi;
    include $dir/site.conf;
}
EOF
    : >"$dir/error.log"
    "$nginxBin" -p "$dir" -e "$dir/error.log" -c "$dir/nginx.conf" 2>>"$dir/error.log" &
    frontPids+=($!)
    for i in $(seq 1 100); do
      if [ "$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/healthz")" = 200 ] &&
        [ "$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$pubPort/")" = 404 ]; then
        sub="http://127.0.0.1:$port"
        pub="http://127.0.0.1:$pubPort/pub"
        return 0
      fi
      kill -0 "${frontPids[-1]}" 2>/dev/null || break
      sleep 0.1
    done
    kill "${frontPids[-1]}" 2>/dev/null
    wait "${frontPids[-1]}" 2>/dev/null
    unset 'frontPids[-1]'
  done
  echo "FAIL: nginx did not start with the site"; cat "$dir/error.log"; exit 1
}
