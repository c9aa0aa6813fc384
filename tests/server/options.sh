#!/usr/bin/env bash
# The command line: --help, each bad option refused with a message and status 2, a store or folder
# that cannot be used refused with status 1 (a database password never shown), one log line a
# request; its verifiers started without its environment; and the binary links no window, sound or
# font library.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

"$server" --help >"$work/help"
expect "--help" "0 yes" "$? $(grep -q -- '--max-replay-bytes' "$work/help" && echo yes)"
while read -r args; do
  # shellcheck disable=SC2086
  "$server" $args >/dev/null 2>"$work/err"
  code=$?
  expect "refused: $args" "2 yes" "$code $(grep -q "tiltshot-server: .*--help" <(tr '\n' ' ' <"$work/err") && echo yes)"
done <<'EOF2'
--workers 0
--workers x
--workers 3x
--queue -1
--max-replay-bytes 10
--submissions-per-minute 0
--verify-seconds 0
--verify-seconds abc
--trust-proxy localhost
--trust-proxy 127.0.0.1,10.0.0.1
--trust-proxy
--live-publish https://127.0.0.1:8092/pub
--live-publish 127.0.0.1:8092
--watch-delay-ms -1
--live-watchers x
--listen nowhere
--listen 127.0.0.1:70000
--db mysql://there
--db sqlite:
--queue
--bogus
extra
EOF2
# A mistyped address or a bare connection string is refused without showing its password.
for db in "postgresq://player:hunter2secret@127.0.0.1/table?password=alsosecret" "host=db password=hunter2secret" \
  "postgres:/player:hunter2/secret@127.0.0.1/table"; do
  "$server" --db "$db" 2>"$work/err"
  expect "refused: --db $db" "2 no" "$? $(grep -q 'secret' "$work/err" && echo yes || echo no)"
done
"$server" --listen 127.0.0.1:0 --web "$work/none" 2>"$work/err"
expect "a --web folder that is not there" "1 yes" "$? $(grep -q 'not a folder' "$work/err" && echo yes)"
"$server" --listen 127.0.0.1:0 --db "sqlite:$work/none/table.db" 2>"$work/err"
expect "an SQLite file that cannot be made" "1 yes" "$? $(grep -q 'cannot open' "$work/err" && echo yes)"
"$server" --listen 127.0.0.1:0 --db "postgresql://player:hunter2secret@127.0.0.1:1/table?password=alsosecret" 2>"$work/err"
expect "a database that does not answer" 1 "$?"
expect "its password is not shown" no "$(grep -q 'secret' "$work/err" && echo yes || echo no)"

startServer --workers 1
timeout 20 "$server" --listen "${url#http://}" --db "sqlite:$work/other.db" 2>"$work/err"
expect "a port already taken" "1 yes" "$? $(grep -q 'cannot listen' "$work/err" && echo yes)"
before="$(grep -c '"' "$work/server.log")"
request GET '/api/games?list=open&top=3'
request GET '/api/games/%0aforged%20line'
after="$(grep -c '"' "$work/server.log")"
expect "one log line a request" 2 "$((after - before))"
expect "the client's line breaks are not the log's" 1 "$(grep -c 'GET /api/games/\\x0aforged line' "$work/server.log")"
stopServer

# A verifier gets none of the server's environment, its database password least of all.
PGPASSWORD=hunter2secret TILTSHOT_TEST_MARK=inherited startServer --workers 2
verifiers=""
for i in $(seq 1 300); do
  verifiers="$(pgrep -P "$serverPid" -f -- --verifier | tr '\n' ' ')"
  [ "$(wc -w <<<"$verifiers")" = 2 ] && break
  sleep 0.1
done
expect "two verifiers running" 2 "$(wc -w <<<"$verifiers")"
expect "the server itself has the password" yes "$(tr '\0' '\n' <"/proc/$serverPid/environ" | grep -q '^PGPASSWORD=' && echo yes)"
for pid in $verifiers; do
  expect "verifier $pid: nothing of the server's environment" "" \
    "$(tr '\0' '\n' <"/proc/$pid/environ" | grep -E '^(PGPASSWORD|TILTSHOT_TEST_MARK|PATH|HOME)=')"
done
submit "$replays/keys-game-over.tsr" Ann
expect "a game verified by them" 201 "$status"
stopServer

linked="$(ldd "$server")"
expect "no window, sound or font library linked" "" \
  "$(grep -oE 'lib(SDL|GL|GLU|GLX|X11|SDL_mixer|SDL_ttf|mikmod|freetype)[.-][^ ]*' <<<"$linked")"
finish
