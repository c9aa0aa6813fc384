#!/usr/bin/env bash
# Builds the browser version into build-web/: index.html, index.js, index.wasm, index.data (the
# font), make_sounds.js and .wasm (the sounds' generator, which the page runs), the page's icons, its own scripts (page/), the web app manifest
# and the service worker that keeps the build for offline play, each with compressed copies (X.gz and,
# with Debian's brotli, X.br) that the servers send a browser that takes them. TILTSHOT_WEB_ASSERTIONS=1 makes a build
# that aborts on any WebGL or runtime fault instead of drawing wrongly. Arguments name
# further targets: bench (build-web/bench/, see tools/bench-web.sh) and unit_tests (build-web/unit/,
# the rules' unit tests for node).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$root/build-web"
source "$root/tools/owner.sh"
asTreeOwner "$root" web "$root/tools/build-web.sh" "$@"
"$root/tools/setup.sh" web

# The sounds come from the game's own generator, built for this machine.
mkdir -p "$out/host/data"
if [ ! -x "$out/host/make_sounds" ] || [ "$root/tools/make_sounds.cpp" -nt "$out/host/make_sounds" ]; then
  c++ -std=c++17 -O2 -o "$out/host/make_sounds" "$root/tools/make_sounds.cpp"
fi
"$out/host/make_sounds" "$out/host/data"

# The home-screen icons: the ship, drawn by the game's own drawing code off screen.
icon_sources=(tools/make_icons.cpp render/ship_draw.cpp render/enemy_draw.cpp display/shapes.cpp core/game_state.cpp core/chance.cpp game/upgrades.cpp)
if [ ! -x "$out/host/make_icons" ] || [ -n "$(cd "$root" && find "${icon_sources[@]}" render/*.h display/*.h core/*.h -newer "$out/host/make_icons")" ]; then
  (cd "$root" && c++ -std=c++17 -O2 -I. $(pkg-config --cflags osmesa sdl SDL_mixer) -o "$out/host/make_icons" \
    "${icon_sources[@]}" $(pkg-config --libs osmesa libpng sdl) -lm)
fi
mkdir -p "$out/icons"
"$out/host/make_icons" "$out/icons" "$out/host/icon.bmp" 192 512
# The upgrade items as the game draws them, for the page's help.
"$out/host/make_icons" --items "$out/icons" 48

# Debian's node does not look in Debian's own module folder by itself.
export NODE_PATH=/usr/share/nodejs
# compile_commands.json: tests/web/unit.sh checks every file is compiled for Emscripten's SDL.
emcmake cmake -S "$root/web" -B "$out/obj" -DCMAKE_BUILD_TYPE=Release -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  -DTILTSHOT_WEB_DATA="$out/host/data" -DTILTSHOT_WEB_ASSERTIONS="${TILTSHOT_WEB_ASSERTIONS:-0}" >/dev/null
cmake --build "$out/obj" -j2
for target in "$@"; do cmake --build "$out/obj" -j2 --target "$target"; done

# The page's own files, and what the service worker keeps for offline play: build.json names the
# build by a digest of its files and lists them with their own digests, which the service worker
# checks each fetch against.
mkdir -p "$out/page"
rm -f "$out"/page/*.gz "$out"/page/*.br  # the last build's compressed copies, made again below
cp "$root"/web/page/*.js "$root"/web/page/*.css "$out/page/"
rm -f "$out/page/sw.js"
if [ -d "$out/bench" ]; then cp -r "$out/page" "$out/bench/"; fi
cp "$root/web/page/manifest.webmanifest" "$out/"
cp "$root/web/page/sw.js" "$out/sw.js"
(
  cd "$out"
  kept=(index.html index.js index.wasm index.data make_sounds.js make_sounds.wasm icon.svg icons/192.png icons/512.png icons/item-*.png manifest.webmanifest page/*)
  node "$root/tools/web_build_list.js" . "${kept[@]}" >build.json
  # Compressed copies beside the files, which the servers send to a browser that takes them; a
  # copy no smaller than its file is left out. The PNGs are compressed already.
  for file in "${kept[@]}" build.json sw.js; do
    rm -f "$file.gz" "$file.br"
    case "$file" in *.png) continue ;; esac
    # Written anew, not stamped with the file's own time: the servers send no copy older than its file.
    gzip -9 -n -c "$file" >"$file.gz"
    if command -v brotli >/dev/null; then brotli -q 11 -c "$file" >"$file.br"; fi
    for copy in "$file.gz" "$file.br"; do
      if [ -f "$copy" ] && [ "$(stat -c %s "$copy")" -ge "$(stat -c %s "$file")" ]; then rm -f "$copy"; fi
    done
  done
)
echo "Built $out/index.html"
