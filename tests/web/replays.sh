#!/usr/bin/env bash
# The golden replays re-simulated by the browser build's rules, compiled to WebAssembly and run
# under node: every checkpoint and result the native build recorded must come out the same.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# Under CTest web.build has built it (run.sh says why the tests only use it).
[ "${TILTSHOT_WEB_BUILT:-}" = 1 ] || "$root/tools/build-web.sh" replay_check >/dev/null
exec "$root/tests/replays/check.sh" node --no-experimental-fetch "$root/build-web/replay/replay_check.js"
