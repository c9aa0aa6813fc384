#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the game, its tests and benchmarks need and the machine lacks.
set -euo pipefail

needed=(cmake g++ pkg-config libsdl-mixer1.2-dev libsdl-ttf2.0-dev libglu1-mesa-dev
        ttf-bitstream-vera libgtest-dev libbenchmark-dev xvfb xauth xdotool x11-utils valgrind
        libosmesa6-dev libpng-dev dpkg-dev lintian desktop-file-utils appstream man-db
        libx11-dev libsdl2-2.0-0 openbox)
# libsdl2-2.0-0: the tests also run the game on sdl12-compat (tools/fetch_sdl_compat.sh), which
# needs SDL2; openbox: the window manager of the full-screen tests' own X server.
# The browser build and its tests.
needed+=(emscripten chromium)

# Compared whole, not piped to grep -q, which pipefail could turn into a false "missing".
installed() { [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = "install ok installed" ]; }

missing=()
# The SDL 1.2 compatibility package conflicts with the classic one and serves as well.
if ! installed libsdl1.2-dev && ! installed libsdl1.2-compat-dev; then
  missing+=(libsdl1.2-dev)
fi
for package in "${needed[@]}"; do
  installed "$package" || missing+=("$package")
done
# npm may come with another build of node: only its absence calls for Debian's.
command -v npm >/dev/null || missing+=(npm)

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "These packages are missing; install them as root: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  # Other installs may hold dpkg's lock for a while: wait for it rather than fail.
  apt-get -o DPkg::Lock::Timeout=900 update -q
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -q "${missing[@]}"
fi
