#!/usr/bin/env bash
# The rules' unit tests, compiled by the browser build's toolchain and run under node.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
"$root/tools/build-web.sh" unit_tests >/dev/null
cd "$root/build-web/unit"
# The browser build draws glibc's rand() sequence too, so every test runs, seeded draws included.
exec node --no-experimental-fetch unit_tests.js
