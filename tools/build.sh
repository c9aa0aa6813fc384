#!/usr/bin/env bash
# Configures and builds the Release build into build/ (sound files and icon into build/data/).
#   tools/build.sh           the game alone, with only the game's packages installed
#   tools/build.sh --tests   everything, the tests and benchmarks too, with their packages
#   tools/build.sh --server  the world table's server, tiltshot-server, with its packages
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"
source "$root/tools/owner.sh"
purposes=game
case "${1:-}" in --tests) purposes=tests ;; --server) purposes="game server" ;; esac
asTreeOwner "$root" "$purposes" "$root/tools/build.sh" "$@"
if [ "${1:-}" = "--server" ]; then
  "$root/tools/setup.sh" game server
  options=()
  [ -f "$build/CMakeCache.txt" ] || options=(-DTILTSHOT_TESTS=OFF -DTILTSHOT_BENCH=OFF)
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release "${options[@]}" >/dev/null
  cmake --build "$build" -j"$(nproc)" --target tiltshot-server
elif [ "${1:-}" = "--tests" ]; then
  "$root/tools/setup.sh" tests
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTILTSHOT_TESTS=ON -DTILTSHOT_BENCH=ON >/dev/null
  cmake --build "$build" -j"$(nproc)"
else
  "$root/tools/setup.sh" game
  # A tree the tests were built in keeps its settings; a new one leaves out what needs their packages.
  options=()
  [ -f "$build/CMakeCache.txt" ] || options=(-DTILTSHOT_TESTS=OFF -DTILTSHOT_BENCH=OFF)
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release "${options[@]}" >/dev/null
  cmake --build "$build" -j"$(nproc)" --target tiltshot sounds icons
fi
