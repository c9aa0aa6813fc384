#!/usr/bin/env bash
# The best-games table survives what can happen to a file: writers killed mid-write, two games
# ending at once, a folder that cannot be written, a full disk, a file that is not a table. The
# game's own write code runs in processes of its own (the score tool), as it does in the game.
set -u
: "${TILTSHOT_SCORE_TOOL:?the score tool}"
tool="$TILTSHOT_SCORE_TOOL"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Writers killed at random moments, many times over: every time a table or no file at all is left.
kills=200
table="$work/killed/scores"
mkdir -p "$work/killed"
for round in $(seq "$kills"); do
    "$tool" many "$table" $((round * 100000)) 100000 1 2>/dev/null &
    writer=$!
    sleep "0.0$((RANDOM % 10))$((RANDOM % 10))"
    kill -KILL "$writer" 2>/dev/null
    wait "$writer" 2>/dev/null
    if [ -e "$table" ]; then
        "$tool" check "$table" >/dev/null || fail "round $round: a killed writer left $(head -c 200 "$table" | od -c | head -5)"
    fi
done
[ -e "$table" ] || fail "no writer got a table written in $kills rounds"
rows="$("$tool" check "$table" | wc -l)"
[ "$rows" = 10 ] || fail "the table after the killed writers has $rows rows, expected 10"
echo "killed writers: a readable table after each of $kills kills"

# Two games ending at once, many times: each adds five rows; all ten are kept.
for round in $(seq 40); do
    table="$work/race$round"
    "$tool" many "$table" 1000 5 -2 &
    first=$!
    "$tool" many "$table" 999 5 -2 &
    second=$!
    wait "$first" "$second"
    got="$("$tool" check "$table" | awk '{print $1}' | paste -sd' ')"
    [ "$got" = "1000 999 998 997 996 995 994 993 992 991" ] || fail "round $round: two writers at once left $got"
done
echo "two writers at once: both kept their rows, 40 times"

# A folder that cannot be written: the table is lost with one line on standard error, status 0, and
# the old table stays. Root writes anywhere, so then the tool runs as nobody.
mkdir -p "$work/locked"
printf 'tiltshot-scores 1\n700 3 2026-01-01\nend\n' >"$work/locked/scores"
chmod 755 "$work/locked" "$work"
chmod 644 "$work/locked/scores"
runLocked=("$tool")
if [ "$(id -u)" = 0 ]; then
    runLocked=(setpriv --reuid=nobody --regid=nogroup --clear-groups "$tool")
else
    chmod 555 "$work/locked"
fi
"${runLocked[@]}" add "$work/locked/scores" 900 4 >"$work/out" 2>"$work/err" || fail "a read-only folder failed the writer"
[ "$(cat "$work/out")" = "0 lost" ] || fail "read-only folder: got $(cat "$work/out"), expected the game first and lost"
[ "$(wc -l <"$work/err")" = 1 ] || fail "read-only folder: expected one line on standard error, got: $(cat "$work/err")"
grep -q "cannot save the best-games table" "$work/err" || fail "read-only folder: $(cat "$work/err")"
[ "$(cat "$work/locked/scores")" = $'tiltshot-scores 1\n700 3 2026-01-01\nend' ] || fail "read-only folder: the old table changed"
chmod 755 "$work/locked"
echo "read-only folder: $(cat "$work/err")"

# A full disk, as a file-size limit of nothing: the write fails (and does not kill the writer).
mkdir -p "$work/full"
printf 'tiltshot-scores 1\n700 3 2026-01-01\nend\n' >"$work/full/scores"
# Its output goes through a pipe, which the limit does not touch.
both="$( (ulimit -f 0; exec "$tool" add "$work/full/scores" 900 4) 2>&1)"
status=$?
[ "$status" = 0 ] || fail "full disk: the writer ended with status $status"
[ "$(grep -c . <<<"$both")" = 2 ] && grep -qx "0 lost" <<<"$both" && grep -q "^tiltshot: cannot save" <<<"$both" ||
    fail "full disk: expected one line on standard error and the game lost, got: $both"
[ "$(cat "$work/full/scores")" = $'tiltshot-scores 1\n700 3 2026-01-01\nend' ] || fail "full disk: the old table changed"
[ -z "$(ls "$work/full" | grep -v '^scores\(\.lock\)\{0,1\}$')" ] || fail "full disk: left behind $(ls "$work/full")"
echo "full disk: $(grep '^tiltshot:' <<<"$both")"

# Files that are not a table are set aside under a dated name, never overwritten, and a new table begins.
for kind in garbage newer cut; do
    folder="$work/$kind"
    mkdir -p "$folder"
    case "$kind" in
        garbage) head -c 300 /dev/urandom >"$folder/scores" ;;
        newer) printf 'tiltshot-scores 7\nwhatever comes later\n' >"$folder/scores" ;;
        cut) printf 'tiltshot-scores 1\n900 4 2026-01-01\n800 3 2026-0' >"$folder/scores" ;;
    esac
    cp "$folder/scores" "$work/original"
    "$tool" add "$folder/scores" 500 2 >"$work/out" 2>"$work/err"
    [ "$(wc -l <"$work/err")" = 1 ] || fail "$kind: expected one line on standard error, got: $(cat "$work/err")"
    aside="$(ls "$folder" | grep '^scores\.unreadable-[0-9]\{8\}-[0-9]\{6\}$')"
    [ -n "$aside" ] || fail "$kind: nothing set aside: $(ls "$folder")"
    cmp -s "$folder/$aside" "$work/original" || fail "$kind: the set-aside file differs from the original"
    grep -qF "$aside" "$work/err" || fail "$kind: the message does not name $aside: $(cat "$work/err")"
    [ "$("$tool" check "$folder/scores")" = "500 2" ] || fail "$kind: the new table is not this game alone"
    # A second unreadable file the same second gets a name of its own.
    cp "$work/original" "$folder/scores"
    "$tool" add "$folder/scores" 400 2 >/dev/null 2>&1
    [ "$(ls "$folder" | grep -c '^scores\.unreadable-')" = 2 ] || fail "$kind: a set-aside file was overwritten"
done
echo "unreadable files: set aside, $(head -n 1 "$work/err")"
echo "PASS"
