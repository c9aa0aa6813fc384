#!/usr/bin/env bash
# SIGTERM on a busy server: slow clients holding connections, a game being re-simulated and games
# waiting for the verifier. It ends within 10 s with status 0, and every game sent is answered:
# kept (201) or asked to come again (503), none left without an answer.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
startServer --workers 1 --queue 4 --address-games 4
port="${url##*:}"
# Slow clients: headers begun and never finished.
for fd in $(seq 20 39); do
  eval "exec $fd<>/dev/tcp/127.0.0.1/$port"
  printf 'GET /api/games HTTP/1.1\r\nHost: x\r\n' >&"$fd"
done
# And one that keeps its headers coming, a byte a second (under the read timeout), for 40 s: only
# the server's own bound on the stop ends it sooner.
trickle() {
  local fd k head='GET /api/games HTTP/1.1\r\nX-Slow: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa'
  exec {fd}<>"/dev/tcp/127.0.0.1/$port" || return
  for ((k = 0; k < 40; k++)); do printf '%s' "${head:k:1}" >&"$fd" 2>/dev/null || return; sleep 1; done
}
trickle &
tricklePid=$!
pids=()
send() {
  curl -s -o /dev/null -w '%{http_code}' -H 'Content-Type: application/octet-stream' \
    --data-binary @"$1" "$url/api/games?name=$2" >"$work/status-$2" &
  pids+=($!)
}
# The one verifier held stopped: the first game stays in it however fast this machine is.
worker="$(pgrep -P "$serverPid" | head -n 1)"
heldVerifiers+=("$worker")
kill -STOP "$worker"
send "$replays/long-stick.tsr" Long
waitVerifiers '.busy == 1'
for i in 1 2 3; do variant "$replays/keys-game-over.tsr" "s000$i" "$work/wait$i.tsr"; send "$work/wait$i.tsr" "Wait$i"; done
waitVerifiers '.waiting == 3'
expect "a game re-simulated and three waiting" 0 "$?"

start=$SECONDS
kill -TERM "$serverPid"
for i in $(seq 1 300); do kill -0 "$serverPid" 2>/dev/null || break; sleep 0.1; done
took=$((SECONDS - start))
expect "ended within 10 s of SIGTERM (took $took s)" yes "$([ "$took" -le 10 ] && ! kill -0 "$serverPid" 2>/dev/null && echo yes)"
wait "$serverPid"
expect "its exit status" 0 "$?"
serverPid=""
wait "${pids[@]}"
for name in Long Wait1 Wait2 Wait3; do
  got="$(cat "$work/status-$name")"
  [[ "$got" =~ ^(201|503)$ ]] && got=answered
  expect "the game $name is answered" answered "$got"
done
for i in $(seq 1 100); do kill -0 "$worker" 2>/dev/null || break; sleep 0.1; done
expect "its verifier ended with it" gone "$(kill -0 "$worker" 2>/dev/null && echo running || echo gone)"
heldVerifiers=()
for fd in $(seq 20 39); do eval "exec $fd<&-"; done
kill "$tricklePid" 2>/dev/null
wait "$tricklePid" 2>/dev/null
finish
