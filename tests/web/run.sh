#!/usr/bin/env bash
# Builds the browser version, installs the pinned browser driver from the lock file, and runs the
# named browser tests (all of them by default) in Debian's headless Chromium. TILTSHOT_WEB_TARGETS
# names further pages a test needs built (picture: the picture test's page). --build only builds
# and installs. Under CTest the test web.build does that once, first, and the tests, run side by
# side, are given TILTSHOT_WEB_BUILT=1: they only check the build is there, since one writing
# build-web/ or node_modules/ while another's page loads from it would break both.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
buildOnly=0
if [ "${1:-}" = --build ]; then buildOnly=1; shift; fi
if [ "${TILTSHOT_WEB_BUILT:-}" = 1 ] && [ "$buildOnly" = 0 ]; then
  for built in "$root/build-web/index.html" "$here/node_modules/.lock-installed"; do
    [ -e "$built" ] || { echo "not built: $built (web.build makes it)" >&2; exit 1; }
  done
else
  targets=(${TILTSHOT_WEB_TARGETS:-})
  if [ "$buildOnly" = 1 ]; then targets+=("$@"); fi
  "$root/tools/build-web.sh" ${targets[@]+"${targets[@]}"} >/dev/null
  cd "$here"
  # Installed again only when the lock file has changed since.
  if [ ! -f node_modules/.package-lock.json ] || ! cmp -s package-lock.json node_modules/.lock-installed; then
    npm ci --no-audit --no-fund
    cp package-lock.json node_modules/.lock-installed
  fi
  [ "$buildOnly" = 0 ] || exit 0
fi
cd "$here"
if [ $# -eq 0 ]; then set -- *.test.js; fi
exec node --test --test-concurrency=1 "$@"
