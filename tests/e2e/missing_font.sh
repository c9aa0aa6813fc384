#!/usr/bin/env bash
# A font file that is not there: the font message with SDL's error text, the score lines, status 1.
source "$(dirname "$0")/lib/game_session.bash"

export SDL_AUDIODRIVER=dummy
export TILTSHOT_FONT="$workDir/no-such-folder/NoSuchFont.ttf"
startGame -window
waitForExit
expectStatus 1
expectFile "$workDir/stdout" $'Score: 0\nHigh level: 0\n' "stdout"
[ "$(wc -l <"$workDir/stderr")" -eq 1 ] || fail "expected exactly one line on stderr"
line="$(cat "$workDir/stderr")"
prefix="Couldn't load pt font from "
case "$line" in
    "$prefix"?*) ;;
    *) fail "stderr does not hold the font message with an error text" ;;
esac
# SDL's error text names the file it could not open.
case "${line#"$prefix"}" in
    *"$TILTSHOT_FONT"*) ;;
    *) fail "the error text does not come from SDL's failed open of $TILTSHOT_FONT" ;;
esac
echo "PASS"
