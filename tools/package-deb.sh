#!/usr/bin/env bash
# Builds the Debian package (binary in /usr/games) into build/ and prints its path as the last line.
# The game is built afresh in build/deb-tree with prefix /usr and Debian's hardening flags; its
# dependencies are read from the binary by dpkg-shlibdeps, plus the font package.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/setup.sh" package >&2
out="$root/build"
tree="$out/deb-tree"
mkdir -p "$out"

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
cmake -S "$root" -B "$tree" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DTILTSHOT_TESTS=OFF -DTILTSHOT_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >&2
cmake --build "$tree" -j"$(nproc)" >&2

# dpkg-shlibdeps wants a source package around the binary: a minimal control file serves.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/debian"
printf 'Source: tiltshot\n\nPackage: tiltshot\nArchitecture: any\n' >"$scratch/debian/control"
shlibs="$(cd "$scratch" && dpkg-shlibdeps -O "$tree/tiltshot" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')"
[ -n "$shlibs" ] || { echo "dpkg-shlibdeps found no dependencies" >&2; exit 1; }

# Either SDL 1.2 serves: the classic library, or SDL 1.2 over SDL 2 through its shim package,
# which stands in for libsdl1.2debian.
depends="$(echo "$shlibs" | tr ',' '\n' | sed 's/^ *//' | awk '
    /^libsdl1\.2debian/ { print $0 " | libsdl1.2-compat-shim"; next }
    /^libsdl1\.2-compat/ { print "libsdl1.2debian (>= 1.2.15) | libsdl1.2-compat-shim"; next }
    { print }' | paste -sd, - | sed 's/,/, /g'), ttf-bitstream-vera"
echo "Depends: $depends" >&2

cmake -DTILTSHOT_DEB_DEPENDS="$depends" "$tree" >&2
(cd "$tree" && cpack -G DEB -B "$out" >&2)
deb="$(ls -t "$out"/tiltshot_*.deb | head -n 1)"
echo "$deb"
