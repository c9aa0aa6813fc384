# A PostgreSQL of the test's own: Debian's server binaries, a cluster made with initdb in a
# temporary folder under /tmp, run as an unprivileged user (PostgreSQL refuses root), listening on
# 127.0.0.1 on a free port, stopped and removed when the script exits, whatever happens.
# Sourced, not run:
#
#   source tests/server/postgres.sh
#   startPostgres          # sets postgresUrl (postgresql://tiltshot@127.0.0.1:PORT/tiltshot)
#   ...                    # stopPostgres runs on exit; call it earlier to stop sooner
#
# The role `tiltshot` owns the database `tiltshot` and may create others (newPostgresDatabase
# makes an empty one and prints its URL; postgresUrlFor NAME is the URL of the database NAME).
# postgresPause and postgresResume stop the server at once (as a crash would) and start it again
# on the same port and data; postgresPauseCommand and postgresResumeCommand name them as scripts,
# for a program under test.

postgresDir=""
postgresUrl=""
postgresPort=""
postgresBin=""
postgresRunAs=()

# The newest server Debian has installed: 15 on Debian 12, 17 on Debian 13.
findPostgres() {
  local dir
  postgresBin=""
  for dir in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V); do
    [ -x "$dir/initdb" ] && [ -x "$dir/pg_ctl" ] && postgresBin="$dir"
  done
  [ -n "$postgresBin" ] || { echo "postgres.sh: no PostgreSQL server under /usr/lib/postgresql (package postgresql)" >&2; return 1; }
}

# Runs a server binary as the cluster's owner, from the cluster's folder (the current one may be
# out of that user's reach).
asPostgresOwner() {
  (cd "$postgresDir" && "${postgresRunAs[@]}" "$@")
}

postgresPauseCommand=""
postgresResumeCommand=""

postgresPause() {
  asPostgresOwner "$postgresBin/pg_ctl" -D "$postgresDir/data" stop -m immediate -w -t 60 >/dev/null
}

postgresResume() {
  asPostgresOwner "$postgresBin/pg_ctl" -D "$postgresDir/data" -l "$postgresDir/log" -w -t 120 start >/dev/null &&
    waitForPostgres
}

waitForPostgres() {
  local tries
  for tries in $(seq 1200); do
    "$postgresBin/pg_isready" -q -h 127.0.0.1 -p "$postgresPort" -t 5 && return 0
    sleep 0.1
  done
  echo "postgres.sh: PostgreSQL did not answer on port $postgresPort" >&2
  return 1
}

postgresUrlFor() {
  echo "postgresql://tiltshot@127.0.0.1:$postgresPort/$1"
}

# Makes an empty database and prints its URL.
# Named by the clock, since callers take its output in a subshell.
newPostgresDatabase() {
  local name="table_$(date +%s%N)"
  "$postgresBin/psql" -q -X -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$postgresPort" -U tiltshot -d tiltshot \
    -c "CREATE DATABASE $name" >/dev/null || return 1
  postgresUrlFor "$name"
}

stopPostgres() {
  [ -n "$postgresDir" ] || return 0
  if [ -f "$postgresDir/data/postmaster.pid" ]; then
    asPostgresOwner "$postgresBin/pg_ctl" -D "$postgresDir/data" stop -m fast -w -t 60 >/dev/null 2>&1 ||
      asPostgresOwner "$postgresBin/pg_ctl" -D "$postgresDir/data" stop -m immediate -w -t 60 >/dev/null 2>&1
  fi
  rm -rf "$postgresDir"
  postgresDir=""
}

# Adds stopPostgres to the script's exit, keeping whatever the script set there before; a signal
# that would end the script runs it too.
stopPostgresOnExit() {
  local previous="" words=()
  if [ -n "$(trap -p EXIT)" ]; then
    eval "words=($(trap -p EXIT))"
    previous="${words[2]}"
  fi
  trap "stopPostgres; $previous" EXIT
  local signal
  for signal in INT TERM HUP; do
    [ -n "$(trap -p $signal)" ] || trap "exit 143" $signal
  done
}

startPostgres() {
  findPostgres || return 1
  postgresRunAs=()
  [ "$(id -u)" -ne 0 ] || postgresRunAs=(runuser -u nobody --)
  postgresDir="$(mktemp -d /tmp/tiltshot-postgres.XXXXXX)" || return 1
  stopPostgresOnExit
  [ "$(id -u)" -ne 0 ] || chown nobody "$postgresDir"
  asPostgresOwner "$postgresBin/initdb" -D "$postgresDir/data" -U postgres --auth=trust -E UTF8 --no-locale \
    >"$postgresDir/initdb.log" 2>&1 || { cat "$postgresDir/initdb.log" >&2; return 1; }
  # fsync on, as in production: a test of durability is worth nothing without it. Few
  # connections, so that a server that opened one for each request at once would run out.
  cat >>"$postgresDir/data/postgresql.conf" <<EOF
listen_addresses = '127.0.0.1'
unix_socket_directories = '$postgresDir'
fsync = on
synchronous_commit = on
max_connections = 40
EOF
  # A free port: a random one, another if something holds it by the time the server binds.
  local attempt
  for attempt in $(seq 20); do
    postgresPort=$((20000 + RANDOM % 40000))
    if asPostgresOwner "$postgresBin/pg_ctl" -D "$postgresDir/data" -l "$postgresDir/log" -o "-p $postgresPort" \
      -w -t 120 start >/dev/null 2>&1; then
      break
    fi
    if ! grep -q "could not bind\|could not create any TCP/IP sockets" "$postgresDir/log" 2>/dev/null ||
      [ "$attempt" = 20 ]; then
      cat "$postgresDir/log" >&2
      return 1
    fi
    : >"$postgresDir/log"
  done
  # Started again after a pause, the server keeps its port.
  echo "port = $postgresPort" >>"$postgresDir/data/postgresql.conf"
  waitForPostgres || return 1
  "$postgresBin/psql" -q -X -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$postgresPort" -U postgres -d postgres \
    -c "CREATE ROLE tiltshot LOGIN CREATEDB" -c "CREATE DATABASE tiltshot OWNER tiltshot" >/dev/null || return 1
  postgresUrl="$(postgresUrlFor tiltshot)"
  local action
  for action in postgresPause postgresResume; do
    {
      echo '#!/usr/bin/env bash'
      declare -p postgresDir postgresBin postgresPort postgresRunAs
      declare -f asPostgresOwner waitForPostgres "$action"
      echo "$action"
    } >"$postgresDir/$action.sh"
    chmod +x "$postgresDir/$action.sh"
  done
  postgresPauseCommand="$postgresDir/postgresPause.sh"
  postgresResumeCommand="$postgresDir/postgresResume.sh"
}
