#!/usr/bin/env bash
# Runs a build of the header check: directly, or for a 32-bit build on a kernel that cannot run one
# (no IA32 emulation), through qemu-i386; without either it skips (status 77), saying why.
set -u
program="$1"
"$program"
status=$?
[ "$status" = 126 ] || exit "$status"
if command -v qemu-i386 >/dev/null; then
  echo "this kernel cannot run the 32-bit build: running it through qemu-i386"
  exec qemu-i386 "$program"
fi
echo "SKIP: this kernel cannot run the 32-bit build, and qemu-i386 (package qemu-user) is missing" >&2
exit 77
