#!/usr/bin/env bash
# Keeps the rooms pointing down: every #include "folder/..." between the program's own rooms is
# checked against the table below (a room includes itself and the rooms it lists, never one above
# it), and no two source files lean on each other (a.cpp or a.h including b.h while b.cpp or b.h
# includes a.h). Tests, benchmarks and tools may include any room. With --map, prints the arrows
# instead: each room, the rooms it includes and how many lines do.
#   room_arrows.sh [--map] [SOURCE_DIR]
set -euo pipefail
map=0
if [ "${1:-}" = "--map" ]; then map=1; shift; fi
root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
cd "$root"

# room: the rooms it may include besides itself.
allowed="
common:
core:
game: core
input: core
replay: core game input
audio: core
display: core
render: core display
app: common core game input replay audio display render app/world
app/world: common core replay app
server: common core replay server/edge server/table server/verifiers server/store server/live
server/edge: common core server/table server/store
server/table: common core replay server server/edge server/verifiers server/store
server/verifiers: common core replay
server/store: common core server/table server/verifiers
server/live: common core replay server/table server/verifiers server/store
web/layer: core
web/stand_ins: core audio display web/layer
web/entry: common core game input replay audio display render app web/layer bench
"

# The room a path lies in: its folder, or the folder above for the parts of app/world, web/ and server/.
roomOf() {
    case "$1" in
        app/world/*) echo app/world ;;
        web/layer/*) echo web/layer ;;
        web/stand_ins/*) echo web/stand_ins ;;
        web/entry/*) echo web/entry ;;
        server/edge/*) echo server/edge ;;
        server/table/*) echo server/table ;;
        server/verifiers/*) echo server/verifiers ;;
        server/store/*) echo server/store ;;
        server/live/*) echo server/live ;;
        */*) echo "${1%%/*}" ;;
        *) echo "" ;;
    esac
}

sources="$(find . \( -path ./.git -o -path './build*' -o -path '*/node_modules' \) -prune -o \
    \( -name '*.cpp' -o -name '*.h' \) -type f -print | sed 's|^\./||' | LC_ALL=C sort)"
# The project's own includes, as "file included" pairs (a name with a folder that is a room).
pairs="$(for f in $sources; do
    [ -f "$f" ] || continue
    sed -n 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([a-z_]*/[^"]*\)".*|\1|p' "$f" | while read -r inc; do
        [ -f "$inc" ] && echo "$f $inc"
    done
done)"

if [ "$map" = 1 ]; then
    while read -r f inc; do
        from="$(roomOf "$f")" to="$(roomOf "$inc")"
        case "$from" in tests* | bench* | tools* | "") continue ;; esac
        [ "$from" != "$to" ] && echo "$from -> $to"
    done <<<"$pairs" | sort | uniq -c | awk '{printf "%-16s -> %-16s %3d\n", $2, $4, $1}'
    exit 0
fi

status=0
while read -r f inc; do
    [ -n "$f" ] || continue
    from="$(roomOf "$f")" to="$(roomOf "$inc")"
    [ "$from" = "$to" ] && continue
    rule="$(printf '%s\n' "$allowed" | sed -n "s|^$from:||p")"
    if ! printf '%s\n' "$allowed" | grep -q "^$from:"; then continue; fi  # tests, bench, tools
    case " $rule " in
        *" $to "*) ;;
        *) echo "FAIL: $f includes $inc: $from/ may not include $to/" >&2; status=1 ;;
    esac
done <<<"$pairs"

# File by file, a header standing for its source: no two files lean on each other. The pairs
# below still do (a type one declares, a call the other makes) and are left to untangle; none may join.
knownPairs="
core/chance core/game_state
display/text display/text_texture
server/edge/static_files server/table/api
web/entry/lost_picture web/entry/page_input
"
units="$(while read -r f inc; do
    [ -n "$f" ] || continue
    case "$(roomOf "$f")" in tests* | bench* | tools* | "") continue ;; esac
    a="${f%.*}" b="${inc%.*}"
    [ "$a" != "$b" ] && echo "$a $b"
done <<<"$pairs" | sort -u)"
while read -r a b; do
    [ -n "$a" ] && [[ "$a" < "$b" ]] || continue
    grep -qx "$b $a" <<<"$units" || continue
    grep -qx "$a $b" <<<"$knownPairs" && continue
    echo "FAIL: $a and $b include each other" >&2
    status=1
done <<<"$units"
[ "$status" = 0 ] && echo "every include points down"
exit "$status"
