#!/usr/bin/env bash
# Odd and hostile command lines and surroundings, against the real binary: each one either runs
# (and then ends cleanly on Escape) or fails with its start-up message, status 1 and the score
# lines. Nothing may crash, die by a signal or draw a sanitizer report.
source "$(dirname "$0")/lib/game_session.bash"

# Real mixing, to no device: into a file, since Debian 13's SDL2 will not open /dev/null for it.
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$workDir/audio.raw"
exitTimeout=60
dataDir="$TILTSHOT_DATA_DIR"

# No signal, no sanitizer report, the two score lines last on stdout.
expectCleanEnd() {
    local what="$1" out="$workDir/stdout"
    [ "$gameStatus" -lt 128 ] || fail "$what: ended by signal $((gameStatus - 128))"
    if grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$workDir/stderr"; then
        fail "$what: sanitizer report"
    fi
    tail -n 2 "$out" | head -n 1 | grep -qx 'Score: 0' && tail -n 1 "$out" | grep -qx 'High level: 0' ||
        fail "$what: stdout does not end with zero score lines"
}

# expectRuns NAME SIZE ARGS...: a window (of SIZE, "WxH", or "*" for any) that Escape closes.
expectRuns() {
    local what="$1" size="$2"
    shift 2
    startGame "$@"
    waitForWindow
    if [ "$size" != "*" ] && [ "$(windowSize "$gameWindow")" != "$size" ]; then
        fail "$what: window $(windowSize "$gameWindow"), expected $size"
    fi
    pressEscapeUntilExit "$gameWindow"
    [ "$gameStatus" = 0 ] || fail "$what: exit status $gameStatus after Escape"
    expectCleanEnd "$what"
    echo "ok   $what"
}

# expectRefused NAME PATTERN ARGS...: status 1 with a stderr line matching PATTERN.
expectRefused() {
    local what="$1" pattern="$2"
    shift 2
    startGame "$@"
    waitForExit
    [ "$gameStatus" = 1 ] || fail "$what: exit status $gameStatus, expected 1"
    grep -qE "$pattern" "$workDir/stderr" || fail "$what: stderr lacks /$pattern/"
    expectCleanEnd "$what"
    echo "ok   $what"
}

longArgument="$(head -c 100000 /dev/zero | tr '\0' 'x')"

# Command lines. A size of 0 is handed to the video mode, which here takes the screen's size.
expectRuns "-width with no value" 640x480 -window -width
expectRuns "-height with no value" 800x480 -window -width 800 -height
expectRuns "words for numbers" "*" -window -width abc -height xyz
expectRuns "zero width" "*" -window -width 0
expectRuns "one pixel" 1x1 -window -width 1 -height 1
expectRuns "repeated options, the last wins" 1024x200 -window -width 800 -height 300 -width 1024 -height 200
expectRuns "-height as the width's value" "*" -window -width -height 600
expectRuns "unknown options and other cases" 640x480 -window -HELP ---version -fullscreen -WIDTH 9 -Height 9 x ""
expectRuns "a 100 000 character argument" 640x480 -window "$longArgument"
expectRefused "negative width" '^Video mode set failed: .+' -window -width -640
expectRefused "width past int" '^Video mode set failed: .+' -window -width 2147483648
# Past X's 16-bit sizes the game refuses a window itself, whatever SDL 1.2 lies beneath.
expectRefused "huge window" '^Video mode set failed: .+' -window -width 99999 -height 99999
# 65536 reaches the X server as 0: its refusal must not end the game inside Xlib.
expectRefused "window width 65536" '^Video mode set failed: .+' -window -width 65536
expectRefused "window height 131072" '^Video mode set failed: .+' -window -height 131072
# The classic library refuses a full-screen mode larger than the screen; sdl12-compat scales it
# down into the screen.
if [ "$sdlLibrary" = compat ]; then
    expectRuns "full screen larger than the screen" "*" -width 5000 -height 5000
else
    expectRefused "full screen larger than the screen" '^Video mode set failed: .+' -width 5000 -height 5000
fi

# Surroundings.
mkdir "$workDir/empty" "$workDir/fontdir"
echo "not a font" >"$workDir/notafont.ttf"
: >"$workDir/emptyfont.ttf"
# The build's data folder beside the binary would be found: TILTSHOT_DATA points at the empty one.
TILTSHOT_DATA_DIR="$workDir/empty" TILTSHOT_DATA="$workDir/empty" expectRuns "no sound files in the folder" 640x480 -window
SDL_AUDIODRIVER=nosuchdriver expectRuns "an audio driver SDL does not have" 640x480 -window
grep -qx 'Unable to open audio!' "$workDir/stdout" || fail "no 'Unable to open audio!' without an audio driver"
TILTSHOT_FONT="$workDir/fontdir" expectRefused "font path is a folder" "^Couldn't load pt font from " -window
TILTSHOT_FONT="$workDir/notafont.ttf" expectRefused "font is a text file" "^Couldn't load pt font from " -window
TILTSHOT_FONT="$workDir/emptyfont.ttf" expectRefused "font is empty" "^Couldn't load pt font from " -window
# No display to reach: the start-up failure and nothing else, on standard error and standard
# output alike (no text-mode video driver writing over the terminal).
expectNoDisplay() {
    local what="$1"
    shift
    startGame "$@"
    waitForExit
    [ "$gameStatus" = 1 ] || fail "$what: exit status $gameStatus, expected 1"
    expectFile "$workDir/stdout" $'Score: 0\nHigh level: 0\n' "$what: stdout"
    grep -qE "^Couldn't initialize SDL: .+$" "$workDir/stderr" && [ "$(wc -l <"$workDir/stderr")" -eq 1 ] ||
        fail "$what: stderr is not the one SDL start-up message"
    echo "ok   $what"
}
savedDisplay="$DISPLAY"
unset DISPLAY
expectNoDisplay "no DISPLAY" -window
# A video driver the user chose is left to SDL: the dummy one opens no OpenGL mode.
SDL_VIDEODRIVER=dummy expectRefused "no DISPLAY, a chosen video driver" '^Video mode set failed: .+' -window
export DISPLAY="$savedDisplay"
DISPLAY=:4711 expectNoDisplay "DISPLAY names no server" -window
# A server that takes the connection and never answers: Xlib would wait for ever.
"$TILTSHOT_SILENT_DISPLAY" >"$workDir/silent" &
ownDisplayPids+=($!)
deadline=$((SECONDS + windowTimeout))
until silentDisplay="$(head -n 1 "$workDir/silent")" && [ -n "$silentDisplay" ]; do
    [ $SECONDS -lt $deadline ] || fail "the silent display gave no name"
    sleep 0.1
done
DISPLAY="$silentDisplay" expectNoDisplay "a display that never answers" -window
grep -q "did not answer" "$workDir/stderr" || fail "a display that never answers: not said so"

# Keys the game does not bind, and firing with no sound files to load.
what="unbound keys and fire without sound files"
TILTSHOT_DATA_DIR="$workDir/empty" TILTSHOT_DATA="$workDir/empty" startGame -window
waitForWindow
timeout 10 xdotool windowfocus --sync "$gameWindow"
timeout 10 xdotool key space
for key in d w F1 Tab Return BackSpace Menu Super_L ctrl+c alt+F4 KP_Enter Pause Print; do
    timeout 10 xdotool key "$key"
done
timeout 10 xdotool keydown d
sleep 1
timeout 10 xdotool keyup d
pressEscapeUntilExit "$gameWindow"
[ "$gameStatus" = 0 ] || fail "$what: exit status $gameStatus"
gameStatus=0
# The first unpaused frame brings wave 1; held fire may clear it, and more, on a slow machine.
level="$(tail -n 1 "$workDir/stdout" | sed -n 's/^High level: \([0-9][0-9]*\)$/\1/p')"
[ -n "$level" ] && [ "$level" -ge 1 ] || fail "$what: the game never ran"
grep -q "^tiltshot: no sound files .* in $workDir/empty; playing without sound\$" "$workDir/stderr" ||
    fail "$what: no word that the sounds were missing"
echo "ok   $what"
echo "PASS"
