#!/usr/bin/env bash
# A name that stays its player's: the first game kept under a name with a key binds the name to
# that key; later games under it, or under a name that looks like it, need that key's signature
# over the name and the game. Names kept before anyone signed stay as they are, open to the first key.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

sign="${TILTSHOT_SIGN_NAME:?set TILTSHOT_SIGN_NAME to the tiltshot_sign_name binary}"
keys="$replays/keys-game-over.tsr"
digestOf() { sha256sum "$1" | cut -c1-64; }
# signedSubmit FILE NAME KEYFILE [SUBJECT]: the game sent under the name, signed with the key over
# the name and SUBJECT (the game's digest unless given).
signedSubmit() {
  local subject="${4:-$(digestOf "$1")}" key sig
  read -r key sig < <("$sign" "$3" "$2" "$subject")
  sendSigned "$1" "$2" "$key" "$sig"
}
sendSigned() {  # FILE NAME KEY SIG, each sent as it is
  status="$(curl -s -o "$work/body" -w '%{http_code}' -H 'Content-Type: application/octet-stream' \
    --data-binary @"$1" "$url/api/games?name=$(jq -rn --arg n "$2" '$n|@uri')&key=$3&sig=$4")"
  body="$(cat "$work/body" 2>/dev/null)"
}
# game: another game of the same result in $work/gN.tsr, its path in $file.
n=0
game() { n=$((n + 1)); file="$work/g$n.tsr"; variant "$keys" "$(printf 'n%04d' "$n")" "$file"; }

startServer --workers 2 --submissions-per-minute 1000

# Before keys: an unsigned game keeps its name, which no key holds yet.
game; submit "$file" Cleo
expect "an unsigned game under a name no key holds" "201 Cleo" "$status $(field .name)"
# Ann's key binds "Ann" with her first signed game; her later ones pass.
game; signedSubmit "$file" Ann "$work/ann.pem"
expect "the first signed game binds the name" "201 Ann" "$status $(field .name)"
game; signedSubmit "$file" Ann "$work/ann.pem"
expect "a later game signed by the same key" 201 "$status"
read -r annKey annSig < <("$sign" "$work/ann.pem" Ann "$(digestOf "$work/g1.tsr")")

# Every way to pass for Ann without her key: refused, before a verifier spends a moment on it.
while IFS='|' read -r what name how want; do
  game
  case "$how" in
    unsigned) submit "$file" "$name" ;;
    other-key) signedSubmit "$file" "$name" "$work/eve.pem" ;;
    other-game) signedSubmit "$file" "$name" "$work/ann.pem" "$(digestOf "$keys")" ;;
    other-name) read -r key sig < <("$sign" "$work/ann.pem" Bob "$(digestOf "$file")"); sendSigned "$file" "$name" "$key" "$sig" ;;
    flipped) read -r key sig < <("$sign" "$work/ann.pem" "$name" "$(digestOf "$file")")
      sendSigned "$file" "$name" "$key" "${sig:0:10}$([ "${sig:10:1}" = A ] && echo B || echo A)${sig:11}" ;;
    no-sig) sendSigned "$file" "$name" "$annKey" "" ;;
    not-a-key) sendSigned "$file" "$name" "bm90IGEga2V5" "$annSig" ;;
  esac
  expect "$what" "$want true" "$status $(field 'has("error")')"
done <<'CASES'
Ann's name unsigned|Ann|unsigned|403
another player's key|Ann|other-key|403
Ann's signature over another game|Ann|other-game|403
Ann's signature over another name|Ann|other-name|403
a signature changed|Ann|flipped|403
in other capitals, unsigned|aNN|unsigned|403
in Cyrillic letters that look the same, unsigned|Аnn|unsigned|403
in fullwidth letters, by another key|Ａｎｎ|other-key|403
a key without its signature|Ann|no-sig|400
a key that is not a P-256 key|Ann|not-a-key|400
CASES
expect "no refused game reached a verifier" true "$(curl -s "$url/healthz" | jq '.verifiers.busy == 0')"
request GET '/api/games?list=open&top=100'
expect "the table holds Cleo's game and Ann's two" "Ann Ann Cleo" "$(field '[.[].name] | sort | join(" ")')"
game; signedSubmit "$file" "ann" "$work/ann.pem"
expect "Ann's key may write her name in other capitals" 201 "$status"

# A name kept before keys goes to the first key that claims it; then it is that key's.
game; signedSubmit "$file" Cleo "$work/cleo.pem"
expect "a key claims a name from before keys" 201 "$status"
game; submit "$file" Cleo
expect "then the name is that key's" 403 "$status"
request GET '/api/games?list=open&top=100'
expect "the old entry keeps its name beside the new one" 2 "$(field '[.[] | select(.name == "Cleo")] | length')"
# One key may hold several names; holding one gives it no other.
game; signedSubmit "$file" Cleo "$work/ann.pem"
expect "Ann's key cannot take Cleo's name" 403 "$status"

# Two keys claiming one new name at once: one holds it, the other is refused.
for who in a b c d; do game; done
base=$n
rivals=()
for i in 1 2 3 4; do
  ( read -r key sig < <("$sign" "$work/rival$i.pem" Dee "$(digestOf "$work/g$((base - 4 + i)).tsr")")
    curl -s -o /dev/null -w '%{http_code}\n' -H 'Content-Type: application/octet-stream' \
      --data-binary @"$work/g$((base - 4 + i)).tsr" "$url/api/games?name=Dee&key=$key&sig=$sig" >"$work/rival$i" ) &
  rivals+=($!)
done
wait "${rivals[@]}"
expect "four keys claiming one name at once: one kept" "201 403 403 403" "$(cat "$work"/rival? | sort | xargs)"
# A live stream under a name a key holds needs that key's word for it, over the stream's ticket.
request POST /api/tickets
token="$(field .ticket)"
liveUnder() {  # NAME [KEY SIG]: the stream's first, empty bundle under the name
  request POST "/api/live?ticket=$(jq -rn --arg t "$token" '$t|@uri')&at=0&name=$(jq -rn --arg n "$1" '$n|@uri')${2:+&key=$2&sig=$3}" \
    -H 'Content-Type: application/octet-stream' --data-binary ''
}
read -r key sig < <("$sign" "$work/ann.pem" Ann "$token")
read -r eveKey eveSig < <("$sign" "$work/eve.pem" Ann "$token")
read -r key2 staleSig < <("$sign" "$work/ann.pem" Ann "$(digestOf "$keys")")
while IFS='|' read -r what name how want; do
  case "$how" in
    unsigned) liveUnder "$name" ;;
    ann) liveUnder "$name" "$key" "$sig" ;;
    eve) liveUnder "$name" "$eveKey" "$eveSig" ;;
    stale) liveUnder "$name" "$key2" "$staleSig" ;;
  esac
  expect "a live stream: $what" "$want" "$status"
done <<'CASES'
Ann's name unsigned|Ann|unsigned|403
Ann's name in other capitals, unsigned|ANN|unsigned|403
another player's key|Ann|eve|403
Ann's signature over a game, not this ticket|Ann|stale|403
Ann's own signature over its ticket|Ann|ann|200
a name no key holds, unsigned|Zed|unsigned|200
CASES
finish
