#!/usr/bin/env bash
# An acknowledged game is on the disk: each 201 from the SQLite store comes after its log was
# synced (fsync or fdatasync), counted with strace on the running server. A store that left the
# syncing to the operating system (synchronous=OFF) would acknowledge games a power cut can lose.
[ "${TILTSHOT_TEST_STORE:-sqlite}" = sqlite ] || { echo "SKIP: PostgreSQL syncs its own log (synchronous_commit)"; exit 77; }
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
command -v strace >/dev/null || { echo "SKIP: no strace"; exit 77; }
keys="$replays/keys-game-over.tsr"
startServer --workers 1
strace -f -qq -e trace=fsync,fdatasync -p "$serverPid" -o "$work/syncs" 2>"$work/strace.log" &
tracer=$!
# Attached once the kernel names strace as the server's tracer.
for i in $(seq 1 300); do
  grep -q "^TracerPid:[[:space:]]*$tracer" "/proc/$serverPid/status" && break
  kill -0 "$tracer" 2>/dev/null || break
  sleep 0.1
done
# A container that forbids tracing cannot run this check; it says so rather than failing.
if ! kill -0 "$tracer" 2>/dev/null && grep -qi "not permitted" "$work/strace.log"; then
  echo "SKIP: strace may not trace here: $(head -n 1 "$work/strace.log")"
  exit 77
fi
expect "strace follows the server" yes "$(grep -q "^TracerPid:[[:space:]]*$tracer" "/proc/$serverPid/status" && echo yes)"
games=5
for i in $(seq 1 "$games"); do
  variant "$keys" "d$(printf '%04d' "$i")" "$work/game.tsr"
  submit "$work/game.tsr" "Dee"
  expect "game $i acknowledged" 201 "$status"
  # Synced before the answer: counted now, with nothing else going on.
  syncs="$(grep -c 'sync(' "$work/syncs")"
  expect "game $i: its log synced before its 201" yes "$([ "$syncs" -ge "$i" ] && echo yes)"
done
kill -INT "$tracer" 2>/dev/null
wait "$tracer" 2>/dev/null
finish
