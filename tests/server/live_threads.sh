#!/usr/bin/env bash
# A server taken straight from players, with no front, and fewer request threads than live games:
# each stream keeps its connection between bundles, yet none waits behind the others' idle
# connections, every game streams to its end and ranks, and a read of the table is answered at
# once meanwhile. With threads to spare, a client's connection is still kept.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

bot="${TILTSHOT_REPLAY_BOT:?set TILTSHOT_REPLAY_BOT to the tiltshot_replay_bot binary}"
streamer="${TILTSHOT_LIVE_STREAM:?set TILTSHOT_LIVE_STREAM to the tiltshot_live_stream binary}"
threads=8
games=32

startServer --workers 1 --threads "$threads" --tickets-per-minute 1000 --live-address-games 1000 --watch-delay-ms 0

reads=()
for i in $(seq 1 12); do reads+=(-o /dev/null "$url/api/games?top=10"); done
expect "with threads to spare, twelve reads on one connection" 1 \
  "$(curl -s -w '%{num_connects}\n' "${reads[@]}" | awk '{ n += $1 } END { print n }')"

for i in $(seq 1 $games); do
  curl -s -X POST "$url/api/tickets" >"$work/ticket$i.json"
  "$bot" "$work/game$i.tsr" "$(jq -r .seed "$work/ticket$i.json")" ram 1 >/dev/null
done
streams=()
for i in $(seq 1 $games); do
  "$streamer" "$url" "$(jq -r .ticket "$work/ticket$i.json")" "$work/game$i.tsr" name="p$i" >"$work/stream$i" &
  streams+=($!)
done
# Once as many streams are under way as there are threads: had each kept its thread, a read
# would wait for a game to end.
for i in $(seq 1 300); do
  [ "$(grep -l '^200 ' "$work"/stream* 2>/dev/null | wc -l)" -ge "$threads" ] && break
  sleep 0.02
done
read -r code took < <(curl -s --max-time 30 -o /dev/null -w '%{http_code} %{time_total}\n' "$url/api/games?top=10")
expect "the best ten read while more games stream than there are threads, within 2 s" "200 yes" \
  "$code $(awk -v t="$took" 'BEGIN { print t < 2 ? "yes" : "no: " t " s" }')"

ended=0
ranked=0
for i in $(seq 1 $games); do
  wait "${streams[$((i - 1))]}" || continue
  last="$(grep '^200 ' "$work/stream$i" | tail -n 1 | cut -d' ' -f2-)"
  [ "$(jq -r .state <<<"$last")" = ended ] && ended=$((ended + 1))
  [ "$(curl -s "$url/api/live/$(jq -r .id <<<"$last")" | jq -r .list)" = ranked ] && ranked=$((ranked + 1))
done
expect "every stream taken to its end, and ranked" "$games $games" "$ended $ranked"
[ "$ranked" = "$games" ] || grep -hv '^200 ' "$work"/stream* | sort | uniq -c | head

finish
