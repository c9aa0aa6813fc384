#!/usr/bin/env bash
# The world table's real server behind the shipped front with nchan, for the browser tests that
# play and watch through it: the front serves the browser build and passes /api/ to the server,
# which publishes its live games to the front's own publisher. Any arguments go to the server.
# Prints "front URL", "server URL" and "logs FOLDER" once the front answers through to the server
# publishing there, then holds both until its stdin closes, however the test that started it
# ends. Without nginx and nchan it prints "skip: WHY" and stops.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
serverBin="${TILTSHOT_SERVER:-$root/build/server/tiltshot-server}"
webDir="${TILTSHOT_WEB_DIR:-$root/build-web}"
work="$(mktemp -d "${TMPDIR:-/tmp}/tiltshot-front-XXXXXX")"
source "$root/tests/server/front_lib.bash"

serverPid=""
stopAll() {
  stopPids "$serverPid" "${frontPids[@]}"
  rm -rf "$work"
}
trap stopAll EXIT

if [ ! -x "$nginxBin" ] || [ ! -f "$nchan" ]; then
  echo "skip: needs nginx and libnginx-mod-nchan (tools/setup.sh server-tests)"; exit 0
fi
[ -x "$serverBin" ] || { echo "FAIL: no server at $serverBin"; exit 1; }

# startOn ADDR [options]: the server on ADDR (port 0: any free one) over the test's own table;
# url is set once it answers.
startOn() {
  local listen="$1" i line
  shift
  : >"$work/server.log"
  "$serverBin" --listen "$listen" --db "sqlite:$work/table.db" --trust-proxy 127.0.0.1 "$@" \
    2>>"$work/server.log" &
  serverPid=$!
  for i in $(seq 300); do
    line="$(grep -m1 -o 'listening on 127\.0\.0\.1:[0-9]*' "$work/server.log")"
    if [ -n "$line" ] && [ "$(curl -s --max-time 5 -o /dev/null -w '%{http_code}' "http://${line#listening on }/healthz")" = 200 ]; then
      url="http://${line#listening on }"
      return 0
    fi
    kill -0 "$serverPid" 2>/dev/null || break
    sleep 0.1
  done
  echo "FAIL: the server did not start: $(cat "$work/server.log")"; exit 1
}

# The front wants a server answering before it counts as started, and the server the front's
# publisher before it can publish: the server starts, the front after it, then the server again
# on the same port, publishing.
startOn 127.0.0.1:0 "$@"
mkdir -p "$work/one"
ln -s "$webDir" "$work/one/web"
startFront one
kill "$serverPid"
wait "$serverPid" 2>/dev/null
startOn "${url#http://}" --live-publish "$pub" "$@"
for i in $(seq 100); do
  [ "$(curl -s --max-time 5 -o /dev/null -w '%{http_code}' "$sub/healthz")" = 200 ] && break
  [ "$i" = 100 ] && { echo "FAIL: the front does not reach the server again"; exit 1; }
  sleep 0.1
done

echo "front $sub/"
echo "server $url/"
echo "logs $work"
# Held until whoever started it is gone.
cat >/dev/null
