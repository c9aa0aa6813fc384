#!/usr/bin/env bash
# Full screen on a 1920 by 1080 screen with a window manager, on its own X server: the default
# 640 by 480 mode shows the whole HUD with its 4:3 aspect kept, centred; "-width 0 -height 0"
# fills the screen at the desktop's own size.
source "$(dirname "$0")/lib/game_session.bash"
: "${TILTSHOT_SCREEN_PROBE:?the screen probe}"

export SDL_AUDIODRIVER=dummy
screenWidth=1920
screenHeight=1080
startOwnDisplay "${screenWidth}x${screenHeight}"

# Field N of the probe's line NAME.
probeField() { awk -v name="$1" -v n="$2" '$1 == name {print $n}' "$workDir/probe"; }

# True when A and B differ by at most PERCENT of B.
near() { awk -v a="$1" -v b="$2" -v p="$3" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d * 100 <= p * b) }'; }

# checkPicture NAME ASPECT ARGS...: the game's picture, once its HUD shows, is centred on the
# screen, inside it, ASPECT ("W/H") wide, and every HUD part is seen; Escape then ends the game.
checkPicture() {
    local what="$1" aspect="$2" deadline
    shift 2
    startGame "$@"
    waitForWindow
    deadline=$((SECONDS + windowTimeout))
    # The window manager and the first frames take a moment: probe until the whole HUD shows.
    while :; do
        "$TILTSHOT_SCREEN_PROBE" "$workDir/screen.ppm" >"$workDir/probe" || fail "$what: cannot read the screen"
        ! grep -q ' no$' "$workDir/probe" && break
        [ $SECONDS -lt $deadline ] || { cat "$workDir/probe" >&2; fail "$what: HUD parts missing: $(awk '$2 == "no" {print $1}' "$workDir/probe" | xargs)"; }
        sleep 0.5
    done
    read -r x y w h <<<"$(probeField picture 2) $(probeField picture 3) $(probeField picture 4) $(probeField picture 5)"
    read -r discW discH <<<"$(probeField life-disc 2) $(probeField life-disc 3)"
    echo "$what: picture ${w}x${h} at $x,$y; disc ${discW}x${discH}"
    # Centred, within 1 % of the screen; the picture's own edges are found to about a pixel.
    near $((2 * x + w)) $screenWidth 1 || fail "$what: picture not centred across (x $x, width $w)"
    near $((2 * y + h)) $screenHeight 1 || fail "$what: picture not centred upwards (y $y, height $h)"
    [ $((x + w)) -le $((screenWidth + 8)) ] && [ $((y + h)) -le $((screenHeight + 8)) ] ||
        fail "$what: picture ${w}x${h} runs off the screen"
    # HUD shapes stretch with the picture: the disc and the picture share the drawn aspect.
    near $((w * ${aspect#*/})) $((h * ${aspect%/*})) 3 || fail "$what: picture ${w}x${h} is not $aspect"
    near $((discW * ${aspect#*/})) $((discH * ${aspect%/*})) 10 || fail "$what: disc ${discW}x${discH} is not $aspect"
    pressEscapeUntilExit "$gameWindow"
    expectStatus 0
    expectFile "$workDir/stdout" $'Score: 0\nHigh level: 0\n' "$what: stdout"
    echo "ok   $what"
}

checkPicture "default 640x480 full screen" 4/3
checkPicture "full screen at the desktop's size" 16/9 -width 0 -height 0
[ "$w" -ge $((screenWidth * 97 / 100)) ] || fail "the desktop-size picture is only $w wide"
echo "PASS"
