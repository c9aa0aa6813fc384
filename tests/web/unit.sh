#!/usr/bin/env bash
# The rules' unit tests, compiled by the browser build's toolchain and run under node.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
"$root/tools/build-web.sh" unit_tests >/dev/null
cd "$root/build-web/unit"
# This one pins a draw to a seed of glibc's rand(); the browser's C library has a sequence of its own.
exec node --no-experimental-fetch unit_tests.js \
  --gtest_filter=-UpgradesTest.KindDrawOfExactlyOnePicksTheFirstEntryReachingOne
