#!/usr/bin/env bash
# The rules' unit tests, compiled by the browser build's toolchain and run under node.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# Under CTest web.build has built it (run.sh says why the tests only use it).
[ "${TILTSHOT_WEB_BUILT:-}" = 1 ] || "$root/tools/build-web.sh" unit_tests >/dev/null
# Every file of the game's own in the browser build asks for Emscripten's SDL: without -sUSE_SDL=1
# the Emscripten of Debian 13 (3.1.69) refuses SDL's headers, which Debian 12's older one still gives.
# The sound generator, a program of its own that the page runs, uses no SDL.
node -e '
  const [list, root] = process.argv.slice(1);
  const commands = require(list).filter(c => c.file.startsWith(root + "/") && c.file !== root + "/tools/make_sounds.cpp");
  const without = commands.filter(c => !/(^|\s)-sUSE_SDL=1(\s|$)/.test(c.command)).map(c => c.file);
  if (!commands.length || without.length) {
    console.error("compiled without -sUSE_SDL=1: " + (without.join(" ") || "(no files)"));
    process.exit(1);
  }' "$root/build-web/obj/compile_commands.json" "$root"
cd "$root/build-web/unit"
# The browser build draws glibc's rand() sequence too, so every test runs, seeded draws included.
exec node --no-experimental-fetch unit_tests.js
