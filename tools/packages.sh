# What each purpose needs from Debian, in one place: tools/setup.sh installs these lists and
# docs/install.md's table names them. Sourced, not run.

# Building and playing the game: ./play, tools/build.sh; every other purpose needs these too.
# The SDL 1.2 headers are chosen in tools/setup.sh: either implementation serves.
game_packages=(cmake g++ pkg-config libsdl-mixer1.2-dev libsdl-ttf2.0-dev libglu1-mesa-dev
  libx11-dev ttf-bitstream-vera libosmesa6-dev libpng-dev libcurl4-openssl-dev libssl-dev nlohmann-json3-dev)
# libosmesa6-dev, libpng-dev: the build draws the window icon and the desktop icons off-screen.
# libcurl4-openssl-dev, libssl-dev, nlohmann-json3-dev: -world, the world table from the game.

# The browser build: ./play --web, tools/build-web.sh (Emscripten brings node, which serves the page).
web_packages=(emscripten brotli)
# brotli: the build's brotli copies of its files, smaller than gzip's, which it makes with or without.

# Making the Debian package: tools/package-deb.sh (dpkg-shlibdeps reads the binary's dependencies).
package_packages=(dpkg-dev)
# The server's package (tools/package-deb.sh server) also needs systemd's pkg-config file, which says
# where its unit goes (/lib on Debian 12, /usr/lib on 13): Debian 13 has it in systemd-dev, Debian
# 12, which has no such package, in systemd itself.
if apt-cache show systemd-dev >/dev/null 2>&1; then
  server_package_packages=(systemd-dev)
else
  server_package_packages=(systemd)
fi

# The world table's server: CMake builds tiltshot-server when these are there (docs/world-table.md).
server_packages=(libcpp-httplib-dev nlohmann-json3-dev libsqlite3-dev libssl-dev libpq-dev libicu-dev)
# libpq-dev: the PostgreSQL store.

# The unit and display tiers alone, built without the benchmarks.
unit_packages=(libgtest-dev xvfb xauth)

# The server tier over its SQLite store alone (with the server's list). Its PostgreSQL half needs
# the tests' `postgresql`; nginx: the shipped front (front.sh); libnginx-mod-nchan, redis-server: its
# live games' watchers, on one front and on two sharing a Redis (watch.sh).
# strace: each SQLite acknowledgement counted against the syncs before it (durable.sh).
server_tests_packages=(curl jq sqlite3 nginx libnginx-mod-nchan redis-server strace)

# The tests and benchmarks: ./run-tests, tools/bench.sh. The web and package tiers run too, so the
# browser build's, the package's and the server's lists come with these.
tests_packages=("${unit_packages[@]}" "${server_tests_packages[@]}" "${server_package_packages[@]}" postgresql wrk libbenchmark-dev xdotool x11-utils valgrind lintian
  desktop-file-utils appstream man-db libsdl2-2.0-0 openbox chromium clang libclang-rt-dev
  debootstrap systemd-container)
# curl, jq, sqlite3: the server tier drives the real server and reads its SQLite file; postgresql:
# it runs its own PostgreSQL too (tests/server/postgres.sh); wrk: tools/bench-server.sh.
# debootstrap, systemd-container: the server's package under systemd, in a container booted with
# systemd-nspawn (tests/package/server_systemd.sh).
# clang, libclang-rt-dev: the fuzz targets (libFuzzer) of the long tier. libsdl2-2.0-0: the tests also run the game on sdl12-compat (tools/fetch_sdl_compat.sh), which
# needs SDL2; openbox: the window manager of the full-screen tests' own X server.
# g++-multilib: the sound header check is built for 32 bits too (a long is 32 bits on i386 and
# armhf); qemu-user runs that build where the kernel cannot (one without IA32 emulation, as in
# some virtual machines). Both for amd64 only; elsewhere that build is left out.
# The unit list takes g++-multilib alone: where the kernel runs no i386 program, that check skips.
if [ "$(dpkg --print-architecture 2>/dev/null)" = amd64 ]; then
  unit_packages+=(g++-multilib)
  tests_packages+=(g++-multilib qemu-user)
fi
