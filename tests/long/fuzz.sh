#!/usr/bin/env bash
# The fuzz targets for a few minutes each, from their corpora: the game fed any input bytes, the
# replay reader and re-simulation fed any file, and the world table server's request handler fed
# any request. A crash, a sanitizer report, a broken
# invariant or a hang fails.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
"$root/tools/fuzz.sh" --replays "${TILTSHOT_FUZZ_SECONDS:-90}"
"$root/tools/fuzz.sh" "${TILTSHOT_FUZZ_SECONDS:-90}"
"$root/tools/fuzz.sh" --server "${TILTSHOT_FUZZ_SECONDS:-90}"
