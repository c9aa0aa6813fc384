#!/usr/bin/env bash
# Builds a Debian package into build/ and prints its path as the last line:
#   tools/package-deb.sh           the game (binary in /usr/games)
#   tools/package-deb.sh server    the world table's server (binary in /usr/sbin, a systemd unit)
# Each is built afresh in its own tree under build/ with prefix /usr and Debian's hardening flags;
# its dependencies are read from the binary by dpkg-shlibdeps.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
kind="${1:-game}"
case "$kind" in
  game) name=tiltshot tree="$root/build/deb-tree" target=tiltshot binary=tiltshot purposes=(package) ;;
  server) name=tiltshot-server tree="$root/build/deb-server-tree" target=tiltshot-server
    binary=server/tiltshot-server purposes=(server-package) ;;
  *) echo "tools/package-deb.sh: unknown package '$kind' (game or server)" >&2; exit 2 ;;
esac
"$root/tools/setup.sh" "${purposes[@]}" >&2
out="$root/build"
mkdir -p "$out"

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
# Only the package's own program is built, and its install does not wait for the rest.
cmake -S "$root" -B "$tree" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DTILTSHOT_TESTS=OFF -DTILTSHOT_BENCH=OFF -DTILTSHOT_PACKAGE="$kind" \
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >&2
if [ "$kind" = game ]; then
  cmake --build "$tree" -j"$(nproc)" >&2
else
  cmake --build "$tree" -j"$(nproc)" --target "$target" >&2
fi

# dpkg-shlibdeps wants a source package around the binary: a minimal control file serves.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/debian"
printf 'Source: tiltshot\n\nPackage: %s\nArchitecture: any\n' "$name" >"$scratch/debian/control"
shlibs="$(cd "$scratch" && dpkg-shlibdeps -O "$tree/$binary" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')"
[ -n "$shlibs" ] || { echo "dpkg-shlibdeps found no dependencies" >&2; exit 1; }

if [ "$kind" = game ]; then
  # Either SDL 1.2 serves: the classic library, or SDL 1.2 over SDL 2 through its shim package,
  # which stands in for libsdl1.2debian.
  depends="$(echo "$shlibs" | tr ',' '\n' | sed 's/^ *//' | awk '
      /^libsdl1\.2debian/ { print $0 " | libsdl1.2-compat-shim"; next }
      /^libsdl1\.2-compat/ { print "libsdl1.2debian (>= 1.2.15) | libsdl1.2-compat-shim"; next }
      { print }' | paste -sd, - | sed 's/,/, /g'), ttf-bitstream-vera"
else
  # The maintainer scripts enable the unit with Debian's helpers.
  depends="$shlibs, init-system-helpers (>= 1.54~)"
fi
echo "Depends: $depends" >&2

cmake -DTILTSHOT_DEB_DEPENDS="$depends" "$tree" >&2
(cd "$tree" && cpack -G DEB -B "$out" >&2)
deb="$(ls -t "$out/${name}"_*.deb | head -n 1)"
echo "$deb"
