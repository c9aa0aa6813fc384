#!/usr/bin/env bash
# A PostgreSQL that stops answering (another session holds the table locked) under more requests
# than the server has connections: the server opens no more than its 16, and every request ends
# with 503 (a free connection waited for as long as the URL's connect_timeout, a statement cut
# off by the statement timeout), none hangs; once the lock goes, it answers again.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
[ "$store" = postgresql ] || { echo "SKIP: a PostgreSQL matter"; exit 77; }

database="${storeUrl##*/}"
psqlAs() { "$postgresBin/psql" -X -q -A -t -h 127.0.0.1 -p "$postgresPort" -U tiltshot -d "$database" "$@"; }
storeUrl="$storeUrl?connect_timeout=2"
startServer --workers 1 --threads 40
submit "$replays/keys-game-over.tsr" Ann
expect "a game before" 201 "$status"

# The lock, held by a session of its own until this script ends it.
PGAPPNAME=locker psqlAs -c "BEGIN" -c "LOCK TABLE games IN ACCESS EXCLUSIVE MODE" -c "SELECT pg_sleep(300)" \
  >/dev/null 2>&1 &
locker=$!
trap 'kill "$locker" 2>/dev/null; cleanUp' EXIT
for i in $(seq 1 300); do
  [ "$(psqlAs -c "SELECT count(*) FROM pg_locks l JOIN pg_class c ON c.oid = l.relation
    WHERE c.relname = 'games' AND l.mode = 'AccessExclusiveLock' AND l.granted")" = 1 ] && break
  sleep 0.1
done

requests=24
mkdir -p "$work/answers"
asking=()
for i in $(seq 1 $requests); do
  # --max-time only so that a hang fails the test rather than holding it: 000 is such a hang.
  curl -s -o /dev/null -w '%{http_code}' --max-time 60 "$url/api/games?list=open&top=10" >"$work/answers/$i" &
  asking+=($!)
done
# The server's connections to the database, sampled until every request has its answer.
most=0
for i in $(seq 1 1500); do
  open="$(psqlAs -c "SELECT count(*) FROM pg_stat_activity
    WHERE datname = current_database() AND application_name = 'tiltshot-server'")"
  [ "$open" -gt "$most" ] && most="$open"
  [ "$(grep -l . "$work"/answers/* | wc -l)" = "$requests" ] && break
  sleep 0.1
done
wait "${asking[@]}"
expect "connections at most" 16 "$most"
expect "every request answered 503" "$requests" "$(grep -lx 503 "$work"/answers/* | wc -l)"
expect "requests past the 16 gave up waiting for a connection" yes \
  "$(grep -q 'the store failed: .*connections stayed busy' "$work/server.log" && echo yes)"
expect "statements held by the lock were cut off" yes \
  "$(grep -q 'the store failed: .*statement timeout' "$work/server.log" && echo yes)"

# Its session ended from the database's side: a backend in pg_sleep does not notice its client gone.
psqlAs -c "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = 'locker'" >/dev/null
wait "$locker" 2>/dev/null
request GET '/api/games?list=open&top=10'
expect "the table answers again once the lock goes" "200 Ann" "$status $(field '.[0].name')"
finish
