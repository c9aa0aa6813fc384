#!/usr/bin/env bash
# Builds the browser version into build-web/: index.html, index.js, index.wasm, index.data (the
# synthesised sounds and the font) and the page's icon. TILTSHOT_WEB_ASSERTIONS=1 makes a build
# that aborts on any fault of the browser's GL emulation instead of drawing wrongly. Arguments name
# further targets: bench (build-web/bench/, see tools/bench-web.sh) and unit_tests (build-web/unit/,
# the rules' unit tests for node).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$root/build-web"
"$root/tools/setup.sh" web

# The sounds come from the game's own generator, built for this machine.
mkdir -p "$out/host/data"
if [ ! -x "$out/host/make_sounds" ] || [ "$root/tools/make_sounds.cpp" -nt "$out/host/make_sounds" ]; then
  c++ -std=c++17 -O2 -o "$out/host/make_sounds" "$root/tools/make_sounds.cpp"
fi
"$out/host/make_sounds" "$out/host/data"

# Debian's node does not look in Debian's own module folder by itself.
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S "$root/web" -B "$out/obj" -DCMAKE_BUILD_TYPE=Release \
  -DTILTSHOT_WEB_DATA="$out/host/data" -DTILTSHOT_WEB_ASSERTIONS="${TILTSHOT_WEB_ASSERTIONS:-0}" >/dev/null
cmake --build "$out/obj" -j2
for target in "$@"; do cmake --build "$out/obj" -j2 --target "$target"; done
echo "Built $out/index.html"
