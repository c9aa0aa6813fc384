#!/usr/bin/env bash
# -day: the world table's game of the day. Alone it is refused as a bad option; with -world the game
# says before it starts whether this attempt counts, and makes the player's key (private, once),
# which signs what it sends.
#
#   day_game.sh          a game of one life, which no table keeps: the line and the key, in a minute
#   day_game.sh whole    whole games in real time: the first of the day ranks in the day's table,
#                        another key is refused the name, the second game is practice, and the next
#                        day counts again (many minutes)
source "$(dirname "$0")/lib/game_session.bash"
games="${1:-short}"
case "$games" in short|whole) ;; *) fail "day_game.sh $games: expected no argument or whole" ;; esac
source "$(dirname "$0")/lib/world_server.bash"

giveUpSeconds=900   # five lives, nudged now and then, on a busy machine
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

# launch DATA NAME OUT [OPTION...]: the game for the world table under NAME, its data folder DATA,
# recorded to OUTgame.tsr, its lines in OUTstdout and OUTstderr; gamePid and gameWindow are its.
launch() {
    local data="$1" name="$2" out="$3"
    shift 3
    mkdir -p "$data"
    (cd "$TILTSHOT_DATA_DIR" && XDG_DATA_HOME="$data" LD_LIBRARY_PATH="$sdlLibraryPath" \
        exec "$TILTSHOT_BIN" -window -maxfps 20 -world "$url" -name "$name" -record "${out}game.tsr" "$@") \
        >"${out}stdout" 2>"${out}stderr" &
    gamePid=$!
    waitForWindow
}

# firstLine OUT REGEX: the game's first line, which comes before play starts.
firstLine() {
    local deadline=$((SECONDS + windowTimeout))
    until [ -s "${1}stdout" ]; do
        [ $SECONDS -lt $deadline ] || fail "no line before the start: $(cat "${1}stderr")"
        sleep 0.2
    done
    [[ "$(head -n 1 "${1}stdout")" =~ ^$2$ ]] || fail "before the start: $(cat "${1}stdout")"
}

# 2. Ann's first game of the day counts; her key is made, hers alone, and stays as it is.
launch "$workDir/ann" Ann "$workDir/" -day
firstLine "$workDir/" "$countsLine"
key="$workDir/ann/tiltshot/key.pem"
[ "$(stat -c %a "$key")" = 600 ] || fail "key.pem is mode $(stat -c %a "$key")"
grep -q '^-----BEGIN PRIVATE KEY-----$' "$key" || fail "key.pem: $(head -c 200 "$key")"
[ -z "$(ls "$workDir/ann/tiltshot" | grep -v '^key\.pem$')" ] || fail "beside key.pem: $(ls "$workDir/ann/tiltshot")"
keyBefore="$(sha256sum <"$key")"
startPlay "$workDir/game.tsr"
playOut
expectStatus 0
[ ! -s "$workDir/stderr" ] || fail "Ann's game said: $(cat "$workDir/stderr")"
if [ "$games" = short ]; then
    expectLines "$workDir/stdout" "$countsLine"$'\n'"$scoreLines"$'\nWorld table: not kept \\(the game was played under a test setting.*\\)' "Ann's game"
    [ "$(sha256sum <"$key")" = "$keyBefore" ] || fail "key.pem changed"
    echo "Ann's game: $(head -n 1 "$workDir/stdout")"
    echo "PASS"
    exit 0
fi
expectLines "$workDir/stdout" "$countsLine"$'\n'"$scoreLines"$'\nWorld table: number 1 in the day\'s table of [0-9-]{10}' "Ann's game"
today="$(curl -s --max-time 30 "$url/api/days/today")"
echo "$today" | jq -e '.entries | length == 1 and .[0].name == "Ann" and .[0].practice.games == 0' >/dev/null ||
    fail "Ann's game is not the day's: $today"
echo "Ann's first game: $(tail -n 1 "$workDir/stdout")"

# 3 and 4, played at once: another player's key under Ann's name in other case, refused with the
# server's reason; Ann's second game of the day, practice, listed under her entry.
launch "$workDir/other" ANN "$workDir/other-"
otherPid=$gamePid otherWindow=$gameWindow
startPlay "$workDir/other-game.tsr"
launch "$workDir/ann" Ann "$workDir/second-" -day
annPid=$gamePid annWindow=$gameWindow
firstLine "$workDir/second-" "$practiceLine"
startPlay "$workDir/second-game.tsr"
gameBinary="$(readlink -f "$TILTSHOT_BIN")"
alive() {
    local exe
    exe="$(readlink "/proc/$1/exe" 2>/dev/null)" && [ "${exe% (deleted)}" = "$gameBinary" ]
}
start=$SECONDS arrows=(Up Down Left Right)
while alive "$otherPid" || alive "$annPid"; do
    [ $((SECONDS - start)) -lt "$giveUpSeconds" ] || fail "no game over within ${giveUpSeconds}s"
    for pair in "$otherPid $otherWindow" "$annPid $annWindow"; do
        read -r pid window <<<"$pair"
        alive "$pid" || continue
        arrow=${arrows[RANDOM % 4]}
        timeout 10 xdotool windowfocus --sync "$window" 2>/dev/null
        timeout 10 xdotool keydown "$arrow" 2>/dev/null
        sleep "0.$((RANDOM % 8 + 2))"
        timeout 10 xdotool keyup "$arrow" 2>/dev/null
    done
    sleep 3
done
wait "$otherPid"; otherStatus=$?
wait "$annPid"; annStatus=$?
gamePid=""
echo "both games over after $((SECONDS - start)) s"
[ "$otherStatus" = 0 ] && [ "$annStatus" = 0 ] || fail "the games ended with $otherStatus and $annStatus"
expectLines "$workDir/other-stdout" "$scoreLines"$'\nWorld table: not kept \\(the name "ANN", or one that looks like it, belongs to another player.s key; choose another name\\)' \
    "the other key's game"
[ "$(stat -c %a "$workDir/other/tiltshot/key.pem")" = 600 ] || fail "the other key.pem is not private"
echo "another key under Ann's name: $(tail -n 1 "$workDir/other-stdout")"
expectLines "$workDir/second-stdout" "$practiceLine"$'\n'"$scoreLines"$'\nWorld table: practice; your attempt of [0-9-]{10} stands at number 1' \
    "Ann's second game"
today="$(curl -s --max-time 30 "$url/api/days/today")"
echo "$today" | jq -e '.entries | length == 1 and .[0].name == "Ann" and .[0].practice.games == 1' >/dev/null ||
    fail "Ann's second game is not her practice: $today"
[ "$(sha256sum <"$key")" = "$keyBefore" ] || fail "key.pem changed"
echo "Ann's second game: $(tail -n 1 "$workDir/second-stdout")"

# 5. The next day (the server's clock a day on): her first game of it counts again.
stopServer
TILTSHOT_SERVER_CLOCK_OFFSET_MS=86400000 startServer 0
launch "$workDir/ann" Ann "$workDir/third-" -day
firstLine "$workDir/third-" "$countsLine"
[ "$(head -n 1 "$workDir/third-stdout")" != "$(head -n 1 "$workDir/stdout")" ] || fail "the next day is the same day"
pressEscapeUntilExit "$gameWindow"
echo "the next day: $(head -n 1 "$workDir/third-stdout")"
echo "PASS"
