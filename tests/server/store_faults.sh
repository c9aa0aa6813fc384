#!/usr/bin/env bash
# The store failing under a running server: /healthz says so (503), a game sent meanwhile is asked
# to come again (503 with Retry-After), never acknowledged and lost, and once the store mends the
# game is taken. SQLite: its file deleted or replaced, the disk full; an SQLite file that cannot be
# written at start stops the server (exit 1). PostgreSQL: the database refusing writes.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
keys="$replays/keys-game-over.tsr"
n=0
nextGame() { n=$((n + 1)); variant "$keys" "f$(printf '%04d' "$n")" "$work/game.tsr"; }

# expectRefusedForNow WHAT: healthz 503, and a new game 503 with Retry-After.
expectRefusedForNow() {
  request GET /healthz
  expect "$1: healthz" 503 "$status"
  nextGame
  status="$(curl -s -o "$work/body" -D "$work/headers" -w '%{http_code}' -H 'Content-Type: application/octet-stream' \
    --data-binary @"$work/game.tsr" "$url/api/games?name=Lost")"
  expect "$1: a game is asked to come again" "503 1" "$status $(grep -ci '^Retry-After: [0-9]' "$work/headers")"
}

# PostgreSQL: the database turned read-only under the server, its sessions ended so that the
# server's new ones are; then writable again.
if [ "$store" = postgresql ]; then
  database="${storeUrl##*/}"
  asSuperuser() {
    "$postgresBin/psql" -q -X -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$postgresPort" -U postgres -d postgres -c "$1" >/dev/null
  }
  endSessions() {
    asSuperuser "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '$database' AND pid <> pg_backend_pid()"
  }
  startServer --workers 1
  nextGame; submit "$work/game.tsr" Ann
  expect "a game before" 201 "$status"
  asSuperuser "ALTER DATABASE $database SET default_transaction_read_only = on" && endSessions
  expectRefusedForNow "a database that refuses writes"
  asSuperuser "ALTER DATABASE $database RESET default_transaction_read_only" && endSessions
  waitHealthy
  expect "writable again: healthz" 0 "$?"
  submit "$work/game.tsr" Ann
  expect "writable again: the game is taken" 201 "$status"
  stopServer
  finish
  exit
fi

# The file deleted, then another put in its place: the connections open would write into a file
# nobody reads again.
for fault in deleted replaced; do
  mkdir -p "$work/$fault"
  storeUrl="sqlite:$work/$fault/table.db"
  startServer --workers 1
  nextGame; submit "$work/game.tsr" Ann
  expect "$fault: a game before" 201 "$status"
  rm -f "$work/$fault"/table.db*
  [ "$fault" = replaced ] && sqlite3 "$work/$fault/table.db" 'CREATE TABLE other (x);'
  expectRefusedForNow "the file $fault"
  stopServer
done

# What a user who is not root meets is refused by permissions; root (whom permissions do not stop)
# by a read-only mount, where it may mount.
asRoot=0
[ "$(id -u)" = 0 ] && mkdir -p "$work/mnt" && mount -t tmpfs -o size=4m tmpfs "$work/mnt" 2>/dev/null && asRoot=1
unmount() { [ "$asRoot" = 1 ] && { umount -l "$work/ro" 2>/dev/null; umount -l "$work/mnt" 2>/dev/null; }; asRoot=0; }
trap 'unmount; cleanUp' EXIT

# A file the server cannot write: SQLite would open it read-only without a word.
mkdir -p "$work/ro"
sqlite3 "$work/ro/table.db" 'PRAGMA journal_mode=WAL;' >/dev/null
readOnly=no
if [ "$asRoot" = 1 ]; then
  mkdir -p "$work/mnt/ro"; cp "$work/ro/table.db" "$work/mnt/ro/"
  mount --bind "$work/mnt/ro" "$work/ro" 2>/dev/null && mount -o remount,bind,ro "$work/ro" 2>/dev/null && readOnly=yes
elif [ "$(id -u)" != 0 ]; then
  chmod a-w "$work/ro/table.db" "$work/ro" && readOnly=yes
fi
if [ "$readOnly" = yes ]; then
  "$server" --listen 127.0.0.1:0 --db "sqlite:$work/ro/table.db" --workers 1 >/dev/null 2>"$work/ro.log" &
  pid=$!
  for i in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && { kill -9 "$pid"; echo "still running"; }
  wait "$pid"
  expect "a read-only table at start: exit 1" 1 "$?"
  expect "it says why" 1 "$(grep -c 'cannot write' "$work/ro.log")"
  [ "$asRoot" = 1 ] && umount "$work/ro"
else
  echo "skipped: a read-only table needs a user who is not root, or root where it may mount"
fi

# A full disk, then room again (root only: a small file system of the test's own).
if [ "$asRoot" = 1 ]; then
  storeUrl="sqlite:$work/mnt/table.db"
  # The 4 MB file system holds less than 4 games as large as the table takes: the store's own
  # refusal is what is shown here.
  startServer --workers 1 --min-free-bytes 65536
  nextGame; submit "$work/game.tsr" Ann
  expect "full disk: a game before" 201 "$status"
  dd if=/dev/zero of="$work/mnt/filler" bs=64k 2>/dev/null
  expectRefusedForNow "a full disk"
  rm -f "$work/mnt/filler"
  waitHealthy
  expect "room again: healthz" 0 "$?"
  submit "$work/game.tsr" Ann
  expect "room again: the game is taken" 201 "$status"
  stopServer
  # Nearly full: a small write still goes through, but not a game as large as the table takes.
  startServer --workers 1 --min-free-bytes 1048576
  free="$(df --output=avail -B1 "$work/mnt" | tail -n 1)"
  dd if=/dev/zero of="$work/mnt/filler" bs=4096 count=$(((free - 524288) / 4096)) 2>/dev/null
  request GET /healthz
  expect "a nearly full disk: healthz" "503 the table's disk is nearly full" "$status $(field .error)"
  rm -f "$work/mnt/filler"
  waitHealthy
  expect "room again: healthz" 0 "$?"
  stopServer
else
  echo "skipped: the full disk needs root to mount a small file system"
fi
finish
