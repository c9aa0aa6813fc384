#!/usr/bin/env bash
# Checks a running world table from outside, as a player's browser and curl meet it: the page, the
# health check, the table, and a golden replay sent and ranked. Needs curl and jq.
#
#   tools/check-world-table.sh URL [--empty]   URL: http://127.0.0.1:8080, say; --empty: the
#                                              table must start empty (a fresh ./play --web)
#
# The replay sent stays on the table (sent again, it is the same entry).
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
url="${1:?give the address of the table, e.g. http://127.0.0.1:8080}"
empty="${2:-}"
replay=keys-game-over.tsr
read -r score wave < <(awk -v name="$replay" '$1 == name {print $2, $3}' "$root/tests/replays/results.txt")
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

check() {  # check WHAT EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then echo "ok: $1"; else echo "FAIL: $1: expected '$2', got '$3'"; failures=$((failures + 1)); fi
}
get() {  # get PATH: the status in $status, the body in $work/body
  status="$(curl -sS -o "$work/body" -w '%{http_code}' "$url$1")"
}

get /
check "the page" "200 1" "$status $(grep -c '<title>tiltshot</title>' "$work/body")"
get /healthz
check "/healthz" "200 ok" "$status $(jq -r .status "$work/body" 2>/dev/null)"
get "/api/games?list=open&top=10"
if [ "$empty" = --empty ]; then
  check "the table, empty" "200 []" "$status $(jq -c . "$work/body" 2>/dev/null)"
else
  check "the table" "200 array" "$status $(jq -r type "$work/body" 2>/dev/null)"
fi
status="$(curl -sS -o "$work/body" -w '%{http_code}' --data-binary @"$root/tests/replays/$replay" \
  "$url/api/games?name=Checker")"
# 200 where an earlier check already sent it.
[ "$empty" = --empty ] || [ "$status" != 200 ] || status=201
check "$replay sent" "201 $score $wave" "$status $(jq -r '"\(.score) \(.wave)"' "$work/body" 2>/dev/null)"
id="$(jq -r .id "$work/body" 2>/dev/null)"
get "/api/games/$id"
check "its entry" "200 $score" "$status $(jq -r .score "$work/body" 2>/dev/null)"
# On a table of others' games it may rank below the tenth.
if [ "$empty" = --empty ]; then
  get "/api/games?list=open&top=10"
  check "it is the top ten" "200 [\"$id\"]" "$status $(jq -c '[.[].id]' "$work/body" 2>/dev/null)"
fi

[ "$failures" = 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "the world table at $url answers as it should"
