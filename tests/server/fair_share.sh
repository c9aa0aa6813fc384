#!/usr/bin/env bash
# The verifiers shared between addresses: one address has at most --address-games with them at once, and
# at most --address-verify-seconds of their processor time in any ten minutes (a re-simulation
# killed by its timer costs all of --verify-seconds); past either it gets 429 with Retry-After and
# costs the verifiers nothing, while another address is served meanwhile.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
keys="$replays/keys-game-over.tsr"
# submitFrom ADDRESS FILE NAME: as submit, from another loopback address.
submitFrom() {
  status="$(curl -s --interface "$1" -o "$work/body" -D "$work/headers" -w '%{http_code}' \
    -H 'Content-Type: application/octet-stream' --data-binary @"$2" "$url/api/games?name=$3")"
  body="$(cat "$work/body" 2>/dev/null)"
}
for i in $(seq 1 6); do variant "$keys" "a000$i" "$work/keys$i.tsr"; variant "$replays/long-stick.tsr" "b000$i" "$work/long$i.tsr"; done

# Two at once: the only verifier held, two games of one address with it or waiting, a third
# refused; another address's game still waits its turn.
startServer --workers 1 --queue 8 --submissions-per-minute 1000 --address-games 2
worker="$(pgrep -P "$serverPid" | head -n 1)"
heldVerifiers+=("$worker")
kill -STOP "$worker"
pids=()
for i in 1 2; do
  curl -s --interface 127.0.0.2 -o /dev/null -w '%{http_code}' -H 'Content-Type: application/octet-stream' \
    --data-binary @"$work/keys$i.tsr" "$url/api/games?name=Two$i" >"$work/two$i" &
  pids+=($!)
  waitVerifiers ".busy + .waiting == $i"
done
submitFrom 127.0.0.2 "$work/keys3.tsr" Third
expect "a third game at once from one address" "429 1" "$status $(grep -ci '^Retry-After: [0-9]' "$work/headers")"
curl -s --interface 127.0.0.3 -o /dev/null -w '%{http_code}' -H 'Content-Type: application/octet-stream' \
  --data-binary @"$work/keys4.tsr" "$url/api/games?name=Other" >"$work/other" &
pids+=($!)
waitVerifiers '.busy + .waiting == 3'
expect "another address's game waits its turn" 0 "$?"
letVerifiersGo
wait "${pids[@]}"
expect "all three kept once the verifier goes on" "201 201 201" "$(cat "$work/two1") $(cat "$work/two2") $(cat "$work/other")"
stopServer

# Processor time: replays that run out of it spend the address's share; then even a fair game from
# it waits, and another address's is taken.
storeStart
startServer --workers 1 --verify-seconds 0.05 --address-verify-seconds 0.1 --submissions-per-minute 1000
for i in 1 2; do
  submitFrom 127.0.0.4 "$work/long$i.tsr" Slow
  expect "a slow replay $i" 422 "$status"
done
submitFrom 127.0.0.4 "$work/keys5.tsr" Slow
expect "its address's share is spent" "429 true" "$status $(field '.error | test("share")')"
submitFrom 127.0.0.5 "$work/keys5.tsr" Fair
expect "another address is served" 201 "$status"
stopServer
finish
