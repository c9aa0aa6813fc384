#!/usr/bin/env bash
# Runs the store's cases (store_test.cpp) against a real database of the kind named.
#   store_test.sh postgresql|sqlite BINARY
set -euo pipefail
kind="$1"
binary="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# Ended early, the script ends the tests too, and the database goes (postgres.sh's exit).
tests=""
trap '[ -z "$tests" ] || kill "$tests" 2>/dev/null; exit 143' TERM INT HUP

export TILTSHOT_STORE_KIND="$kind"
case "$kind" in
  postgresql)
    source "$here/postgres.sh"
    startPostgres
    export TILTSHOT_STORE_PREFIX="$(postgresUrlFor "")"
    export TILTSHOT_STORE_PAUSE="$postgresPauseCommand" TILTSHOT_STORE_RESUME="$postgresResumeCommand"
    ;;
  sqlite)
    folder="$(mktemp -d)"
    trap 'rm -rf "$folder"' EXIT
    export TILTSHOT_STORE_PREFIX="sqlite:$folder/"
    ;;
  *) echo "store_test.sh: no store '$kind'" >&2; exit 2 ;;
esac
# In the background, so that a signal is handled at once rather than when the tests end.
"$binary" &
tests=$!
wait "$tests"
