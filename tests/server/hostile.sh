#!/usr/bin/env bash
# Hostile submissions: each refused with its status, the server alive after it and the table as it
# was. Then names: the hostile ones refused, the unusual but fair ones taken.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
startServer --workers 2 --submissions-per-minute 1000000
keys="$replays/keys-game-over.tsr"
submit "$keys" "First"
expect "the one fair game" 201 "$status"
request GET '/api/games?top=100'
before="$body"

# The replays: cut, altered, claimed better than played, played under a test setting, left early
# (on the last wreck too), a clock going back, and one that would run for hours (a header, then
# 500,000 frames of 16 ms).
head -c 3000 /dev/urandom >"$work/random"
: >"$work/empty"
head -c 5000 "$keys" >"$work/cut"
head -c -5 "$keys" >"$work/no-result"
{ head -c 4000 "$keys"; printf '\xff'; tail -c +4002 "$keys"; } >"$work/altered"
{ head -c -3 "$keys"; printf '\xa6\x08\x03'; } >"$work/score-edited"
{ head -c -1 "$keys"; printf '\x05'; } >"$work/wave-edited"
{ head -c 28 "$keys"; head -c 500000 /dev/zero | tr '\0' '\020'; printf '\xe1\x00\x00\x01'; } >"$work/hours"
{ cat "$keys"; printf '\x10'; } >"$work/trailing"
# 16 ms, then 2^32 - 16 ms more: a reading back at 0.
{ head -c 28 "$keys"; printf '\x10\xc0\xf0\xff\xff\xff\x0f'; printf '\x10%.0s' $(seq 100); printf '\xe1\x00\x00\x01'; } >"$work/backwards"
while read -r file want what; do
  submit "$file" "Mallory"
  [[ "$status" =~ ^($want)$ ]] && got="$want" || got="$status"
  expect "$what" "$want true" "$got $(field 'has("error")' 2>/dev/null)"
  request GET /healthz
  [ "$status" = 200 ] || expect "the server is alive after: $what" 200 "$status"
done <<EOF2
$work/random 400 random bytes
$work/empty 400 an empty body
$work/cut 400 a cut replay
$work/no-result 400 a replay without its result
$work/trailing 400 bytes after the result
$work/altered 400|422 a byte altered
$work/score-edited 422 a claimed score edited
$work/wave-edited 422 a claimed wave alone edited
$replays/native-game-over.tsr 422 a game recorded with TILTSHOT_LIVES
$replays/native-window.tsr 400 a game left with Escape, not at game over
$replays/keys-left-last-wreck.tsr 400 a game left with Escape on its last wreck
$work/backwards 400 a clock reading that goes back
$work/hours 422 a game that would run for hours
EOF2
grep -q 'edited\|result disagrees' <<<"$(submit "$work/score-edited" M; echo "$body")" &&
  expect "the edited score is named" named named || expect "the edited score is named" named "$body"
grep -q '(1 life)' <<<"$(submit "$replays/native-game-over.tsr" M; echo "$body")" &&
  expect "one life is not said as lives" said said || expect "one life is not said as lives" "(1 life)" "$body"

# Names, percent-encoded as they travel.
nameStatus() {
  status="$(curl -s -o "$work/body" -w '%{http_code}' -H 'Content-Type: application/octet-stream' \
    --data-binary @"$keys" "$url/api/games?name=$1")"
}
while read -r encoded want what; do
  nameStatus "$encoded"
  expect "name: $what" "$want" "$status"
done <<'EOF2'
A%01B 400 a C0 control
%7F 400 DEL
A%C2%85B 400 a C1 control (NEL)
A%00B 400 NUL
Ab%E2%80%AEc 400 a bidi override (RLO)
Ab%E2%80%ADc 400 a bidi override (LRO)
Ab%E2%80%AAc 400 a bidi embedding (LRE)
Ab%E2%80%ABc 400 a bidi embedding (RLE)
Ab%E2%80%ACc 400 a bidi pop (PDF)
Ab%E2%81%A6c 400 a bidi isolate (LRI)
Ab%E2%81%A7c 400 a bidi isolate (RLI)
Ab%E2%81%A8c 400 a bidi isolate (FSI)
Ab%E2%81%A9c 400 a bidi isolate's end (PDI)
Ab%E2%80%8Ec 400 a left-to-right mark
Ab%E2%80%8Fc 400 a right-to-left mark
Ab%E2%80%8Cc 400 a zero-width non-joiner
%F0%9F%91%A8%E2%80%8D%F0%9F%9A%80 400 a zero-width joiner, even between emoji
A%E2%80%8BB 400 a zero-width space
%EF%BB%BFAnn 400 a byte order mark
A%E2%81%A0B 400 a word joiner
A%F3%A0%80%81 400 a tag character
%E3%85%A4 400 a Hangul filler
%C0%AF 400 an over-long slash
%E0%80%80 400 an over-long NUL
%ED%A0%80 400 a surrogate
%F4%90%80%80 400 past U+10FFFF
%FF 400 a byte that is never UTF-8
%C3 400 a cut sequence
abcdefghijklmnopq 400 17 characters
%20%20%20 400 only spaces
%E3%80%80 400 only an ideographic space
abcdefghijklmnop 200 16 characters
%20%20Zo%C3%AB%20%20 200 trimmed, with an accent
%E6%9D%8E%E5%B0%8F%E9%BE%8D 200 CJK
%F0%9F%9A%80%F0%9F%9A%80 200 emoji
A%20B 200 a space inside
EOF2
nameStatus "" && expect "name: empty" 400 "$status"
status="$(curl -s -o /dev/null -w '%{http_code}' --data-binary @"$keys" "$url/api/games")"
expect "name: missing" 400 "$status"

request GET '/api/games?top=100'
expect "the table is unchanged" "$before" "$body"
expect "the first game keeps its name" "First" "$(field '.[0].name')"
finish
