#!/usr/bin/env bash
# Hostile submissions: each refused with its status, the server alive after it and the table as it
# was. Then names: the hostile ones refused, the unusual but fair ones taken. Then requests framed
# to cost the server: each answered at once, the connection ended with the answer.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# A client that keeps the server waiting is let go only after two minutes here: a request the
# server waits on rather than refusing at once shows as no answer.
startServer --workers 2 --submissions-per-minute 1000000 --read-timeout 120 --body-timeout 120
keys="$replays/keys-game-over.tsr"
submit "$keys" "First"
expect "the one fair game" 201 "$status"
request GET '/api/games?list=open&top=100'
before="$body"

# The replays: cut, altered, claimed better than played, played under a test setting, left early
# (on the last wreck too), a clock going back, and one that would run for hours (a header, then
# 500,000 frames of 16 ms).
head -c 3000 /dev/urandom >"$work/random"
: >"$work/empty"
head -c 5000 "$keys" >"$work/cut"
head -c -5 "$keys" >"$work/no-result"
# A byte in a checkpoint of a game not on the table (the kept game's, altered, is still that game).
variant "$keys" h0001 "$work/fresh"
{ head -c 4030 "$work/fresh"; printf '\xff'; tail -c +4032 "$work/fresh"; } >"$work/altered"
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
%E2%A0%80%E2%A0%80 400 braille blanks alone
A%E2%A0%80B 400 a braille blank inside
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

# Requests as bytes on one connection, held open by the client: the statuses answered in order
# until the server ends the connection, and "closed" if the last answer said it would.
rawAnswers() {
  exec 3<>"/dev/tcp/127.0.0.1/${url##*:}"
  cat "$1" >&3 2>/dev/null &
  local writer=$!
  timeout 60 cat <&3 >"$work/raw" 2>/dev/null
  kill "$writer" 2>/dev/null
  wait "$writer" 2>/dev/null
  exec 3<&-
  local statuses
  statuses="$(grep -ao '^HTTP/1\.1 [0-9]*' "$work/raw" | cut -d' ' -f2 | tr '\n' ' ')"
  if tr -d '\r' <"$work/raw" | grep -ai '^Connection:' | tail -n 1 | grep -qi close; then
    printf '%sclosed' "$statuses"
  else
    printf '%s' "${statuses% }"
  fi
}
honest=$'GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n'
# A gzip body of 256 KB that inflates to 256 MB.
gzipped="$work/zeros.gz"
head -c $((256 << 20)) /dev/zero | gzip -1 >"$gzipped"
{ printf 'POST /api/games?name=Zip HTTP/1.1\r\nHost: x\r\nContent-Encoding: gzip\r\nContent-Length: %d\r\n\r\n' \
    "$(stat -c %s "$gzipped")"; cat "$gzipped"; printf '%s' "$honest"; } >"$work/gzip"
{ printf 'POST /api/games?name=Zip HTTP/1.1\r\nHost: x\r\nContent-Encoding: br\r\nContent-Length: 3\r\n\r\nabc'; printf '%s' "$honest"; } >"$work/brotli"
{ printf 'POST /api/games?name=Two HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\nhello'; printf '%s' "$honest"; } >"$work/equal-lengths"
{ printf 'POST /api/games?name=Two HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nContent-Length: 20\r\n\r\nhello'; printf '%s' "$honest"; } >"$work/two-lengths"
{ printf 'POST /api/games?name=Two HTTP/1.1\r\nHost: x\r\nContent-Length: 5, 5\r\n\r\nhello'; printf '%s' "$honest"; } >"$work/listed-length"
# Chunks past the 4 MB cap, a request hidden in them and one after them: neither may be answered.
{
  printf 'POST /api/games?name=Big HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n'
  for i in $(seq 1 12); do printf '%x\r\n' $((1 << 20)); head -c $((1 << 20)) /dev/zero; printf '\r\n'; done
  printf '%x\r\n%s\r\n0\r\n\r\n' "${#honest}" "$honest"
  printf '%s' "$honest"
} >"$work/chunked-over"
# A length past the cap with a few bytes behind it: refused without waiting for the rest.
{ printf 'POST /api/games?name=Big HTTP/1.1\r\nHost: x\r\nContent-Length: 100000000000\r\n\r\n'; head -c 1000 /dev/zero; } >"$work/length-over"
# The same on a method that takes no body, which the library would read to its end to throw away.
{ printf 'DELETE /api/games HTTP/1.1\r\nHost: x\r\nContent-Length: 100000000000\r\n\r\n'; head -c 1000 /dev/zero; } >"$work/delete-length-over"
# Three requests sent at once: each answered in order, or the connection ended with an answer.
{ printf '%s' "$honest"; printf 'GET /api/games?list=open&top=10 HTTP/1.1\r\nHost: x\r\n\r\n'
  printf 'GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n'; } >"$work/pipelined"
cpuTicks() { awk '{print $14 + $15}' "/proc/$serverPid/stat"; }
while IFS='|' read -r file want what; do
  cpuBefore="$(cpuTicks)"
  got="$(rawAnswers "$work/$file")"
  spent=$(( $(cpuTicks) - cpuBefore ))
  # Three requests at once: all three answered, or fewer with the last saying it ends the connection.
  [ "$file" = pipelined ] && [[ "$got" =~ ^(200 200 200 closed|200 200 closed|200 closed)$ ]] && got="$want"
  expect "request shape: $what" "$want" "$got"
  # Inflating that body would take seconds of processor time; refusing it takes none to speak of.
  [ "$file" = gzip ] && expect "a gzip body costs the server under a second" yes "$([ "$spent" -lt 100 ] && echo yes)"
  request GET '/api/games?list=open&top=1'
  expect "an honest read after: $what" 200 "$status"
done <<'EOF2'
gzip|415 closed|a gzip body that would inflate to 256 MB
brotli|415 closed|a br body
equal-lengths|400 closed|two equal Content-Lengths
two-lengths|400 closed|two different Content-Lengths
listed-length|400 closed|a Content-Length listing two values
chunked-over|413 closed|chunks past the cap, read no further
length-over|413 closed|a Content-Length past the cap, not waited for
delete-length-over|413 closed|a DELETE's Content-Length past the cap, not waited for
pipelined|200 200 200|three requests sent at once
EOF2

request GET '/api/games?list=open&top=100'
expect "the table is unchanged" "$before" "$body"
expect "the first game keeps its name" "First" "$(field '.[0].name')"
# Names that look alike are one name: compatibility forms made plain, letters of other scripts
# with a plain look-alike written as it; the rest as given.
folds=(
  # given (percent-encoded)        kept as
  "Ann"                            "Ann"
  "%D0%90nn"                       "Ann"
  "%EF%BC%A1%EF%BD%8E%EF%BD%8E"    "Ann"
  "%CE%91nn"                       "Ann"
  "Zo%C3%AB"                       "Zoë"
  "%D0%98%D0%B2%D0%B0%D0%BD"       "Ивaн"
  "%E6%9D%8E%E5%B0%8F%E9%BE%8D"    "李小龍"
)
for ((c = 0; c < ${#folds[@]}; c += 2)); do
  variant "$keys" "n$(printf %04d "$c")" "$work/fold.tsr"
  status="$(curl -s -o "$work/body" -w '%{http_code}' -H 'Content-Type: application/octet-stream' \
    --data-binary @"$work/fold.tsr" "$url/api/games?name=${folds[c]}")"
  expect "the name ${folds[c]} kept as ${folds[c + 1]}" "201 ${folds[c + 1]}" "$status $(jq -r .name "$work/body")"
done

finish
