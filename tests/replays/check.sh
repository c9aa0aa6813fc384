#!/usr/bin/env bash
# Re-simulates every golden replay with the command given (the native "tiltshot -verify", or the
# browser build's checker under node) and checks each agrees with itself and gives its result.
#   tests/replays/check.sh COMMAND [ARGS...]
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
[ $# -ge 1 ] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }
passed=0
failed=0
while read -r name score wave; do
    case "$name" in ''|'#'*) continue ;; esac
    out="$(timeout 300 "$@" "$here/$name" 2>&1)"
    status=$?
    want="$(printf 'Score: %s\nHigh level: %s' "$score" "$wave")"
    if [ "$status" = 0 ] && [ "$out" = "$want" ]; then
        echo "ok   $name: score $score, wave $wave"
        passed=$((passed + 1))
    else
        echo "FAIL $name: status $status, expected score $score, wave $wave; it said:"
        printf '%s\n' "$out" | sed 's/^/     /'
        failed=$((failed + 1))
    fi
done <"$here/results.txt"
echo "$passed agree, $failed disagree"
[ "$failed" = 0 ] && [ "$passed" -gt 0 ]
