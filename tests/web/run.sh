#!/usr/bin/env bash
# Builds the browser version, installs the pinned browser driver from the lock file, and runs the
# named browser tests (all of them by default) in Debian's headless Chromium. TILTSHOT_WEB_TARGETS
# names further pages a test needs built (picture: the picture test's page).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
"$root/tools/build-web.sh" ${TILTSHOT_WEB_TARGETS:-} >/dev/null
cd "$here"
# Installed again only when the lock file has changed since.
if [ ! -f node_modules/.package-lock.json ] || ! cmp -s package-lock.json node_modules/.lock-installed; then
  npm ci --no-audit --no-fund
  cp package-lock.json node_modules/.lock-installed
fi
if [ $# -eq 0 ]; then set -- *.test.js; fi
exec node --test --test-concurrency=1 "$@"
