#!/usr/bin/env bash
# Games played out the rules' two ways are ranked with their scores: the game over, and a wave that
# found its 100 enemy slots full; the verifier's answer channel carries its answer and nothing else.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
full="$replays/no-free-slot.tsr"
read -r fullScore fullWave < <(awk '$1 == "no-free-slot.tsr" {print $2, $3}' "$replays/results.txt")
[ -n "$fullScore" ] || { echo "FAIL: no result for no-free-slot.tsr"; exit 1; }

# A verifier alone, as the server runs it: one replay in (its size, then its bytes), and out exactly
# one answer: kind, score, wave and fault size, four 32-bit numbers, and no fault text.
size="$(stat -c %s "$full")"
sizeBytes="$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((size & 255)) $((size >> 8 & 255)) $((size >> 16 & 255)) $((size >> 24 & 255)))"
{ printf "$sizeBytes"; cat "$full"; } | "$server" --verifier 600000 >"$work/answer" 2>"$work/verifier.err"
expect "the verifier ends when its input does" 0 "$?"
expect "the answer: agrees, with the game's score and wave" "0 $fullScore $fullWave 0" \
  "$(od -An -t d4 -N 16 "$work/answer" | xargs)"
expect "nothing else on the answer channel" 16 "$(stat -c %s "$work/answer")"

startServer --workers 1
submit "$full" "Full"
expect "a game ended by a wave without a free slot is taken" "201 $fullScore $fullWave 1" \
  "$status $(field '"\(.score) \(.wave) \(.rank)"')"
# The one verifier goes on answering after it: nothing it wrote lies in wait for the next answer.
submit "$replays/keys-game-over.tsr" "Next"
expect "the next game on the same verifier" "201 530 2" "$status $(field '"\(.score) \(.rank)"')"
request GET '/api/games?list=open&top=10'
expect "both in the table, the full wave first" "Full $fullScore,Next 530" "$(field '[.[] | "\(.name) \(.score)"] | join(",")')"
finish
