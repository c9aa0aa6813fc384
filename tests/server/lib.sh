# What every server test shares, sourced: a store to test against, the real server started on a
# free loopback port over it, requests with curl, and everything stopped at exit.
#
#   TILTSHOT_SERVER       the tiltshot-server binary (CTest sets it)
#   TILTSHOT_TEST_STORE   sqlite (the default) or postgresql: the store each test runs against
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
replays="$here/../replays"
server="${TILTSHOT_SERVER:?set TILTSHOT_SERVER to the tiltshot-server binary}"
work="$(mktemp -d)"
serverPid=""
url=""
failures=0

# No request of a test waits on the server for ever: a server that stops answering fails the check
# that asked, and the test goes on to its end. A case that needs longer says so with its own --max-time.
curl() { command curl --max-time 60 "$@"; }

# Verifiers a case holds stopped (SIGSTOP), let go whatever ends the test, so the server can stop.
heldVerifiers=()
letVerifiersGo() {
  local pid
  for pid in "${heldVerifiers[@]}"; do kill -CONT "$pid" 2>/dev/null; done
  heldVerifiers=()
}

# SIGTERM, then SIGKILL if the server has not ended 30 s later: a server that cannot stop fails
# its test rather than hanging it.
stopServer() {
  if [ -n "$serverPid" ]; then
    kill "$serverPid" 2>/dev/null
    local i
    for i in $(seq 1 300); do kill -0 "$serverPid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$serverPid" 2>/dev/null; then
      echo "FAIL: the server did not end within 30 s of SIGTERM"; failures=$((failures + 1))
      kill -9 "$serverPid" 2>/dev/null
    fi
    wait "$serverPid" 2>/dev/null
    serverPid=""
  fi
}
cleanUp() {
  letVerifiersGo
  stopServer
  stopStore
  rm -rf "$work"
}
trap cleanUp EXIT

# The store: storeStart sets storeUrl to a fresh, empty table (again each time it is called, with
# no server running); stopStore ends what it started.
store="${TILTSHOT_TEST_STORE:-sqlite}"
case "$store" in
  sqlite)
    storeStart() { storeUrl="sqlite:$work/table.db"; rm -f "$work"/table.db*; }
    stopStore() { :; }
    ;;
  postgresql)
    source "$here/postgres.sh"
    storeStart() { storeUrl="$(newPostgresDatabase)" || { echo "FAIL: no new database"; exit 1; }; }
    # Defined before the start, whose failure ends the script through cleanUp.
    stopStore() { stopPostgres; }
    startPostgres || { echo "FAIL: PostgreSQL did not start"; exit 1; }
    ;;
  *)
    echo "SKIP: no start for the store '$store' here"
    exit 77
    ;;
esac

# Starts the server over the store with any further options; url is then its address. The port is
# the one the server itself chose, read from its start-up line.
startServer() {
  : >"$work/server.log"
  "$server" --listen 127.0.0.1:0 --db "$storeUrl" "$@" 2>>"$work/server.log" &
  serverPid=$!
  local i line
  for i in $(seq 1 600); do
    line="$(grep -m1 -o 'listening on 127\.0\.0\.1:[0-9]*' "$work/server.log")"
    if [ -n "$line" ]; then
      url="http://${line#listening on }"
      waitHealthy && return 0
      break
    fi
    kill -0 "$serverPid" 2>/dev/null || break
    sleep 0.1
  done
  echo "FAIL: the server did not start"; cat "$work/server.log"; exit 1
}

waitHealthy() {
  local i
  for i in $(seq 1 300); do
    [ "$(curl -s -o /dev/null -w '%{http_code}' "$url/healthz")" = 200 ] && return 0
    sleep 0.1
  done
  return 1
}

# request METHOD PATH [curl options...]: the status in $status, the body in $body.
request() {
  local method="$1" path="$2"
  shift 2
  rm -f "$work/body"
  status="$(curl -s -o "$work/body" -w '%{http_code}' -X "$method" "$@" "$url$path")"
  body="$(cat "$work/body" 2>/dev/null)"
}
# submit FILE NAME: POSTs the replay under the name (URL-encoded by curl).
submit() {
  status="$(curl -s -o "$work/body" -w '%{http_code}' -H 'Content-Type: application/octet-stream' \
    --data-binary @"$1" "$url/api/games?name=$(jq -rn --arg n "$2" '$n|@uri')")"
  body="$(cat "$work/body" 2>/dev/null)"
}

# waitVerifiers JQ-TEST: waits, bounded, until /healthz's verifiers (workers, busy, waiting) pass
# the jq test; false if they never do.
waitVerifiers() {
  local i
  for i in $(seq 1 600); do
    curl -s "$url/healthz" | jq -e ".verifiers | $1" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

expect() {  # expect WHAT EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then echo "ok: $1"; else echo "FAIL: $1: expected '$2', got '$3'"; failures=$((failures + 1)); fi
}
# A field of the JSON body, by jq's path.
field() { jq -r "$1" <<<"$body"; }

# variant FILE TAG OUT: another game with the same result (the keys TAG spells pressed and let go
# before play, which the rules only note down), so another entry.
replayVariant="${TILTSHOT_REPLAY_VARIANT:?set TILTSHOT_REPLAY_VARIANT to the tiltshot_replay_variant binary}"
variant() {
  "$replayVariant" "$1" "$3" tag "$2"
}
# gameId FILE: the id the table gives the game the replay holds.
gameId() {
  "$replayVariant" "$1" - id
}

finish() {
  if [ "$failures" -gt 0 ]; then echo "$failures check(s) failed"; cat "$work/server.log" | tail -n 30; exit 1; fi
  echo "all checks passed"
}

storeStart
