#!/usr/bin/env bash
# -day: the world table's game of the day. Alone it is refused as a bad option; with -world the game
# says before it starts whether this attempt counts, makes the player's key (private, once) and
# signs what it sends, so another player's key cannot take the name.
#
#   day_game.sh          games of one life, which no table ranks: the key and the name, in seconds
#   day_game.sh whole    whole games in real time: the first of the day ranks in the day's table,
#                        the second is practice, and the next day counts again (minutes)
source "$(dirname "$0")/lib/game_session.bash"
games="${1:-short}"
case "$games" in short|whole) ;; *) fail "day_game.sh $games: expected no argument or whole" ;; esac
source "$(dirname "$0")/lib/world_server.bash"

giveUpSeconds=600
export SDL_AUDIODRIVER=dummy HOME="$workDir/home"
mkdir -p "$HOME"
[ "$games" = short ] && export TILTSHOT_LIVES=1

# 1. -day without -world: refused before anything starts.
status=0
"$TILTSHOT_BIN" -day -window >"$workDir/stdout" 2>"$workDir/stderr" || status=$?
[ "$status" = 1 ] || fail "-day alone ended with $status"
expectLines "$workDir/stderr" 'tiltshot: -day needs -world URL \(see tiltshot --help\)' "-day alone"
[ ! -s "$workDir/stdout" ] || fail "-day alone printed: $(cat "$workDir/stdout")"
echo "-day alone: $(cat "$workDir/stderr")"

startServer 0
countsLine="World table: the game of [0-9]{4}-[0-9]{2}-[0-9]{2}: this attempt counts in the day's table"
practiceLine="World table: the game of [0-9]{4}-[0-9]{2}-[0-9]{2}: practice; your attempt of the day is already in its table"
scoreLines=$'Score: [0-9]+\nHigh level: [0-9]+'

# dayGame DATA NAME RECORDING [OPTION...]: the game for the world table under NAME, its data folder DATA.
dayGame() {
    local data="$1" name="$2" recording="$3"
    shift 3
    mkdir -p "$data"
    XDG_DATA_HOME="$data" startGame -window -maxfps 20 -world "$url" -name "$name" -record "$recording" "$@"
    waitForWindow
}

# waitForLine REGEX: the game's first line comes before play starts.
waitForLine() {
    local deadline=$((SECONDS + windowTimeout))
    until [ -s "$workDir/stdout" ]; do
        [ $SECONDS -lt $deadline ] || fail "no line before the start"
        sleep 0.2
    done
    [[ "$(head -n 1 "$workDir/stdout")" =~ ^$1$ ]] || fail "before the start: $(cat "$workDir/stdout")"
}

# 2. Ann's first game of the day counts; her key is made, hers alone.
dayGame "$workDir/ann" Ann "$workDir/ann1.tsr" -day
waitForLine "$countsLine"
key="$workDir/ann/tiltshot/key.pem"
[ "$(stat -c %a "$key")" = 600 ] || fail "key.pem is mode $(stat -c %a "$key")"
grep -q '^-----BEGIN PRIVATE KEY-----$' "$key" || fail "key.pem: $(head -c 200 "$key")"
keyBefore="$(sha256sum <"$key")"
startPlay "$workDir/ann1.tsr"
playOut
expectStatus 0
[ ! -s "$workDir/stderr" ] || fail "Ann's game said: $(cat "$workDir/stderr")"
if [ "$games" = short ]; then
    expectLines "$workDir/stdout" "$countsLine"$'\n'"$scoreLines"$'\nWorld table: open list, rank [0-9]+ \\(.*\\)' "Ann's game"
else
    expectLines "$workDir/stdout" "$countsLine"$'\n'"$scoreLines"$'\nWorld table: number 1 in the day\'s table of [0-9-]{10}' "Ann's game"
    today="$(curl -s --max-time 30 "$url/api/days/today")"
    echo "$today" | jq -e '.entries | length == 1 and .[0].name == "Ann" and .[0].practice.games == 0' >/dev/null ||
        fail "Ann's game is not the day's: $today"
fi
[ "$(sha256sum <"$key")" = "$keyBefore" ] || fail "key.pem changed"
echo "Ann's first game: $(tail -n 1 "$workDir/stdout")"

# 3. Another player's key under Ann's name, in other case: refused, with the server's reason.
dayGame "$workDir/other" ANN "$workDir/other.tsr"
startPlay "$workDir/other.tsr"
playOut
expectStatus 0
expectLines "$workDir/stdout" "$scoreLines"$'\nWorld table: not kept \\([^)]+.*\\)' "the other key's game"
[ "$(stat -c %a "$workDir/other/tiltshot/key.pem")" = 600 ] || fail "the other key.pem is not private"
echo "another key under Ann's name: $(tail -n 1 "$workDir/stdout")"

if [ "$games" = whole ]; then
    # 4. Ann's second game of the day is practice, listed under her entry.
    dayGame "$workDir/ann" Ann "$workDir/ann2.tsr" -day
    waitForLine "$practiceLine"
    startPlay "$workDir/ann2.tsr"
    playOut
    expectStatus 0
    expectLines "$workDir/stdout" "$practiceLine"$'\n'"$scoreLines"$'\nWorld table: practice; your attempt of [0-9-]{10} stands at number 1' "Ann's second game"
    today="$(curl -s --max-time 30 "$url/api/days/today")"
    echo "$today" | jq -e '.entries | length == 1 and .[0].name == "Ann" and .[0].practice.games == 1' >/dev/null ||
        fail "Ann's second game is not her practice: $today"
    echo "Ann's second game: $(head -n 1 "$workDir/stdout")"

    # 5. The next day (the server's clock a day on): her first game of it counts again.
    stopServer
    TILTSHOT_SERVER_CLOCK_OFFSET_MS=86400000 startServer 0
    dayGame "$workDir/ann" Ann "$workDir/ann3.tsr" -day
    waitForLine "$countsLine"
    pressEscapeUntilExit "$gameWindow"
    echo "the next day: $(head -n 1 "$workDir/stdout")"
fi
echo "PASS"
