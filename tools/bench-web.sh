#!/usr/bin/env bash
# Builds the browser version and measures it in headless Chromium: the time in one frame callback for
# each scene of the benchmark page (the busy scene and wave 1, each playing and under the final
# screen, one after another in one run), the frame rate while playing, the WebGL draw calls a frame,
# and the compressed download; then a page's processor use, paused and playing (tests/web/cpu.js). Saves web.txt in the results folder (default bench/results/latest/).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
results="${1:-$root/bench/results/latest}"
# Absolute, since the measuring runs from the tests' folder.
mkdir -p "$results"
results="$(cd "$results" && pwd)"
"$root/tools/build-web.sh" bench >/dev/null
cd "$root/tests/web"
if [ ! -f node_modules/.package-lock.json ] || ! cmp -s package-lock.json node_modules/.lock-installed; then
  npm ci --no-audit --no-fund
  cp package-lock.json node_modules/.lock-installed
fi
mkdir -p "$results"
# The download figures in docs/browser.md are written from this build.
node bench.js "$results/web.txt" "$root/docs/browser.md"
node cpu.js "$results/web.txt"
