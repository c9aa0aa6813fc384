#!/usr/bin/env bash
# The best-games table survives what can happen to a file: writers killed mid-write, two games
# ending at once, a folder that cannot be written, a full disk, a file that is not a table, a table
# from a later version, a symbolic link, a FIFO, temporary files left by a kill. The game's own
# write code runs in processes of its own (the score tool), as it does in the game.
set -u
: "${TILTSHOT_SCORE_TOOL:?the score tool}"
# Under /tmp whatever TMPDIR says, and the tool copied there: the cases run as nobody must reach
# both, wherever the checkout lives (root's home folder is closed to others).
work="$(mktemp -d /tmp/tiltshot-score-safety.XXXXXX)"
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
tool="$work/score_tool"
cp "$TILTSHOT_SCORE_TOOL" "$tool"
chmod 755 "$tool"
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
    asNobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    # The libraries the tool loads that nobody cannot read (a build's own, in root's home) are
    # copied beside it, and found there first.
    mkdir -p "$work/lib"
    while IFS= read -r library; do
        "${asNobody[@]}" test -r "$library" || cp -L "$library" "$work/lib/" || fail "cannot copy $library"
    done < <(ldd "$TILTSHOT_SCORE_TOOL" | awk '$2 == "=>" && $3 ~ /^\// {print $3}')
    chmod -R a+rX "$work/lib"
    runLocked=("${asNobody[@]}" env "LD_LIBRARY_PATH=$work/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$tool")
    # The table nobody's own, in a folder nobody cannot write.
    chown nobody:nogroup "$work/locked/scores"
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

# Damaged files are set aside under a dated name, never overwritten, and a new table begins.
for kind in garbage cut; do
    folder="$work/$kind"
    mkdir -p "$folder"
    case "$kind" in
        garbage) head -c 300 /dev/urandom >"$folder/scores" ;;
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
echo "damaged files: set aside, $(head -n 1 "$work/err")"

# Runs the tool's add with a time limit; out and err in $work. Fails the test if it hangs.
addWithin() {
    timeout 60 "$tool" add "$@" >"$work/out" 2>"$work/err"
    local status=$?
    [ "$status" = 124 ] && fail "the writer hung on $1"
    [ "$status" = 0 ] || fail "the writer ended with status $status on $1: $(cat "$work/err")"
}
# Expects the game lost, one line on standard error holding the words given, and the file unchanged.
expectRefused() {
    local what="$1" words="$2" before="$3" path="$4"
    [ "$(cat "$work/out")" = "0 lost" ] || fail "$what: got $(cat "$work/out"), expected the game lost"
    [ "$(wc -l <"$work/err")" = 1 ] || fail "$what: expected one line on standard error, got: $(cat "$work/err")"
    grep -qF "$words" "$work/err" || fail "$what: expected \"$words\" in: $(cat "$work/err")"
    [ "$(cat "$path")" = "$before" ] || fail "$what: the file changed"
    echo "$what: $(cat "$work/err")"
}

# A table from a later version stays exactly where it is: an older build run beside a newer one
# must not cost the newer one its table.
mkdir -p "$work/newer"
printf 'tiltshot-scores 7\nwhatever comes later\n' >"$work/newer/scores"
addWithin "$work/newer/scores" 500 2
expectRefused "a later version's table" "later version" $'tiltshot-scores 7\nwhatever comes later' "$work/newer/scores"
[ "$(LC_ALL=C ls "$work/newer")" = $'scores\nscores.lock' ] || fail "a later version's table: left $(ls "$work/newer")"

# A symbolic link at the table's path: the file it leads to is replaced, beside itself, keeping its
# mode (and, as root, its owner); the link stays a link.
mkdir -p "$work/shared/real" "$work/link"
printf 'tiltshot-scores 1\n700 3 2026-01-01\nend\n' >"$work/shared/real/scores"
chmod 664 "$work/shared/real/scores"
owner="$(stat -c %u:%g "$work/shared/real/scores")"
if [ "$(id -u)" = 0 ]; then
    chown nobody:nogroup "$work/shared/real/scores"
    owner="$(stat -c %u:%g "$work/shared/real/scores")"
fi
ln -s ../shared/real/scores "$work/link/scores"
addWithin "$work/link/scores" 900 4
[ "$(cat "$work/out")" = "0 saved" ] || fail "link: got $(cat "$work/out") $(cat "$work/err")"
[ -L "$work/link/scores" ] && [ "$(readlink "$work/link/scores")" = ../shared/real/scores ] ||
    fail "link: the link was replaced: $(ls -l "$work/link")"
[ "$("$tool" check "$work/shared/real/scores" | paste -sd' ')" = "900 4 700 3" ] || fail "link: the target was not updated"
[ "$(stat -c %a "$work/shared/real/scores")" = 664 ] || fail "link: the target's mode became $(stat -c %a "$work/shared/real/scores")"
[ "$(stat -c %u:%g "$work/shared/real/scores")" = "$owner" ] || fail "link: the target's owner changed"
[ "$(ls "$work/link")" = scores ] || fail "link: files beside the link: $(ls "$work/link")"
echo "symbolic link: the target updated, mode $(stat -c %a "$work/shared/real/scores") and owner kept"

# A link that leads nowhere (a folder not mounted, say) is refused, and nothing is made there.
mkdir -p "$work/dangling"
ln -s "$work/unmounted/scores" "$work/dangling/scores"
addWithin "$work/dangling/scores" 900 4
[ "$(cat "$work/out")" = "0 lost" ] && [ "$(wc -l <"$work/err")" = 1 ] || fail "dangling link: $(cat "$work/out") $(cat "$work/err")"
[ -L "$work/dangling/scores" ] && [ ! -e "$work/unmounted" ] || fail "dangling link: $(ls -l "$work/dangling")"
echo "link to nothing: $(cat "$work/err")"

# A FIFO, or a link to one, never holds the game at its end and is left as it is.
mkdir -p "$work/fifo"
mkfifo "$work/fifo/scores"
ln -s scores "$work/fifo/link"
for path in "$work/fifo/scores" "$work/fifo/link"; do
    addWithin "$path" 900 4
    [ "$(cat "$work/out")" = "0 lost" ] && [ "$(wc -l <"$work/err")" = 1 ] || fail "FIFO: $(cat "$work/out") $(cat "$work/err")"
    grep -q "is not a regular file" "$work/err" || fail "FIFO: $(cat "$work/err")"
    [ -p "$work/fifo/scores" ] || fail "FIFO: replaced by $(ls -l "$work/fifo")"
done
echo "FIFO: $(cat "$work/err")"

# A table of another user's, in a folder this user may write, cannot keep its owner in a new file:
# refused and left as it is (as root only, which can make another user's file).
if [ "$(id -u)" = 0 ]; then
    mkdir -p "$work/others"
    chmod 777 "$work/others"
    printf 'tiltshot-scores 1\n700 3 2026-01-01\nend\n' >"$work/others/scores"
    chmod 666 "$work/others/scores"
    timeout 60 setpriv --reuid=nobody --regid=nogroup --clear-groups "$tool" add "$work/others/scores" 900 4 \
        >"$work/out" 2>"$work/err" || fail "another user's table: the writer failed"
    expectRefused "another user's table" "belongs to another user" $'tiltshot-scores 1\n700 3 2026-01-01\nend' \
        "$work/others/scores"
    [ "$(stat -c %u "$work/others/scores")" = 0 ] || fail "another user's table: its owner changed"
fi

# Temporary files a kill left between making and renaming are cleared by the next game when they
# are stale; a fresh one, and the player's own files with names like them, stay.
mkdir -p "$work/leftover"
printf 'tiltshot-scores 1\n700 3 2026-01-01\nend\n' >"$work/leftover/scores"
: >"$work/leftover/scores.Ab3xYz"
printf 'tiltshot-scores 1\n500 2 20' >"$work/leftover/scores.Qw9eR0"
printf 'tiltshot-scores 1\n' >"$work/leftover/scores.fresh1"
printf 'my own notes\n' >"$work/leftover/scores.backup"
: >"$work/leftover/scores.abc"
: >"$work/leftover/other.Zz9zZz"
touch -d '1 hour ago' "$work/leftover/scores.Ab3xYz" "$work/leftover/scores.Qw9eR0" "$work/leftover/scores.backup" \
    "$work/leftover/scores.abc" "$work/leftover/other.Zz9zZz"
addWithin "$work/leftover/scores" 900 4
[ "$(cat "$work/out")" = "0 saved" ] || fail "leftovers: $(cat "$work/out") $(cat "$work/err")"
left="$(LC_ALL=C ls "$work/leftover" | paste -sd' ')"
[ "$left" = "other.Zz9zZz scores scores.abc scores.backup scores.fresh1 scores.lock" ] ||
    fail "leftovers: expected the two stale temporary files gone, the rest kept; left $left"
echo "temporary files: the stale ones cleared, left $left"
echo "PASS"
