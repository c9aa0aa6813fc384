#!/usr/bin/env bash
# Runs the store's cases (store_test.cpp) against a real database of the kind named.
#   store_test.sh postgresql|sqlite BINARY
set -euo pipefail
kind="$1"
binary="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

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
"$binary"
