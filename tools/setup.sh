#!/usr/bin/env bash
# Installs, from Debian's packages, what the named purposes need and the machine lacks.
#   tools/setup.sh [game] [web] [package] [server] [server-package] [unit] [server-tests] [tests]
#     (game by default, and always; server-package includes server and package; server-tests
#     includes server; tests includes all)
# The lists are in tools/packages.sh.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/packages.sh"

purposes=("${@:-game}")
needed=("${game_packages[@]}")
wantWeb=0
wantTests=0
wantPackage=0
wantServer=0
wantUnit=0
wantServerTests=0
wantServerPackage=0
for purpose in "${purposes[@]}"; do
  case "$purpose" in
    game) ;;
    web) wantWeb=1 ;;
    package) wantPackage=1 ;;
    server) wantServer=1 ;;
    server-package) wantServer=1; wantPackage=1; wantServerPackage=1 ;;
    unit) wantUnit=1 ;;
    server-tests) wantServer=1; wantServerTests=1 ;;
    tests) wantWeb=1; wantPackage=1; wantServer=1; wantTests=1 ;;
    *) echo "tools/setup.sh: unknown purpose '$purpose' (game, web, package, server, server-package, unit, server-tests or tests)" >&2; exit 2 ;;
  esac
done
[ "$wantWeb" = 0 ] || needed+=("${web_packages[@]}")
[ "$wantPackage" = 0 ] || needed+=("${package_packages[@]}")
[ "$wantServer" = 0 ] || needed+=("${server_packages[@]}")
[ "$wantServerPackage" = 0 ] || needed+=("${server_package_packages[@]}")
[ "$wantUnit" = 0 ] || needed+=("${unit_packages[@]}")
[ "$wantServerTests" = 0 ] || needed+=("${server_tests_packages[@]}")
[ "$wantTests" = 0 ] || needed+=("${tests_packages[@]}")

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
# The browser tests' driver comes through npm, which may come with another build of node: only
# its absence calls for Debian's.
if [ "$wantTests" = 1 ]; then
  command -v npm >/dev/null || missing+=(npm)
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  asRoot=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "These packages are missing. Install them with this one command, as root, then run this again:" >&2
      echo "  su -c 'apt-get update && apt-get install -y ${missing[*]}'" >&2
      exit 1
    fi
    asRoot=(sudo)
  fi
  # Other installs may hold dpkg's lock for a while: wait for it rather than fail.
  "${asRoot[@]}" apt-get -o DPkg::Lock::Timeout=900 update -q
  "${asRoot[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -q "${missing[@]}"
fi
