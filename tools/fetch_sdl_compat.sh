#!/usr/bin/env bash
# Fetches Debian's sdl12-compat (the SDL 1.2 interface on SDL2) into a cache folder without
# installing it, so that the game can load it through LD_LIBRARY_PATH beside the classic library.
# Usage: tools/fetch_sdl_compat.sh CACHE_FOLDER
# Leaves CACHE_FOLDER/lib pointing at the folder that holds libSDL-1.2.so.0, and prints it;
# fetches only when the cache lacks the library.
set -euo pipefail
cache="${1:?cache folder}"
mkdir -p "$cache"
cache="$(cd "$cache" && pwd)"
package=libsdl1.2-compat
multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)"
# Debian keeps it in a folder of its own, out of the loader's default path.
libDir="$cache/root/usr/lib/$multiarch/sdl12-compat"

if [ ! -e "$libDir/libSDL-1.2.so.0" ]; then
  mkdir -p "$cache/download"
  # apt-get download needs the package lists; a fresh machine may have none yet.
  if ! apt-cache show "$package" >/dev/null 2>&1; then
    apt-get -o DPkg::Lock::Timeout=900 update -q >&2
  fi
  rm -f "$cache/download/"*.deb
  (cd "$cache/download" && apt-get -o DPkg::Lock::Timeout=900 -o APT::Sandbox::User=root download -q "$package" >&2)
  rm -rf "$cache/root"
  dpkg-deb -x "$cache/download/"*.deb "$cache/root"
fi
[ -e "$libDir/libSDL-1.2.so.0" ] || { echo "no libSDL-1.2.so.0 in $package" >&2; exit 1; }
ln -sfn "$libDir" "$cache/lib"
echo "$cache/lib"
