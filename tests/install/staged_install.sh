#!/usr/bin/env bash
# `cmake --install` into a staging folder (DESTDIR): every file where a Debian game keeps it, the
# desktop entry, metainfo and manual page valid, and the staged binary, started from an unrelated
# folder, finds its sounds beside itself: firing is heard and the game exits cleanly.
: "${TILTSHOT_BUILD_DIR:?the build folder}"
export TILTSHOT_DATA_DIR="$(mktemp -d)"   # the unrelated folder the game is started from
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib/game_session.bash"
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib/firing.bash"
trap 'cleanup; rm -rf "$TILTSHOT_DATA_DIR"' EXIT

stage="$workDir/stage"
DESTDIR="$stage" cmake --install "$TILTSHOT_BUILD_DIR" >"$workDir/install.log" 2>&1 ||
    fail "cmake --install failed: $(cat "$workDir/install.log")"
prefix="$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$TILTSHOT_BUILD_DIR/CMakeCache.txt")"
root="$stage$prefix"

expected=(games/tiltshot share/applications/tiltshot.desktop share/metainfo/org.tiltshot.tiltshot.metainfo.xml
          share/man/man6/tiltshot.6.gz share/doc/tiltshot/copyright share/doc/tiltshot/changelog.gz
          share/games/tiltshot/icon.bmp)
for sound in fire explosion big_explosion shield_up shield_down; do
    expected+=("share/games/tiltshot/$sound.wav")
done
for size in 16 22 24 32 48 64 128 256; do
    expected+=("share/icons/hicolor/${size}x${size}/apps/tiltshot.png")
    # The theme's folder names promise the size.
    file "$root/share/icons/hicolor/${size}x${size}/apps/tiltshot.png" | grep -q "PNG image data, $size x $size, 8-bit/color RGBA" ||
        fail "the ${size}x${size} icon is not a $size by $size RGBA PNG"
done
for path in "${expected[@]}"; do
    [ -f "$root/$path" ] || fail "not installed: $prefix/$path"
done
[ -x "$root/games/tiltshot" ] || fail "the binary is not executable"
unexpected="$(cd "$stage" && find . -type f | sed 's|^\./||' | grep -v -x -F -f <(printf "${prefix#/}/%s\n" "${expected[@]}"))" || true
[ -z "$unexpected" ] || fail "installed but not expected: $unexpected"

desktop-file-validate "$root/share/applications/tiltshot.desktop" || fail "desktop-file-validate"
grep -qx 'Categories=Game;ArcadeGame;' "$root/share/applications/tiltshot.desktop" || fail "desktop categories"
# The menu entry keeps the best-games table.
grep -qx "Exec=$prefix/games/tiltshot -scores" "$root/share/applications/tiltshot.desktop" || fail "desktop Exec"
# The game has no homepage yet (the metainfo says why): an AppStream that checks for one (1.0 on) is
# told that its warning is a note, still printed; an older one knows no such check to be told of.
metainfo="$root/share/metainfo/org.tiltshot.tiltshot.metainfo.xml"
validate=(appstreamcli validate --no-net)
appstreamcli validate --no-net --override=url-homepage-missing=info "$metainfo" 2>&1 | grep -q 'not recognized' ||
    validate+=(--override=url-homepage-missing=info)
"${validate[@]}" "$metainfo" || fail "appstreamcli validate"
# No made-up address shown to players: the software centre would link a placeholder homepage.
made="$(cat "$root/share/metainfo/org.tiltshot.tiltshot.metainfo.xml" "$root/share/applications/tiltshot.desktop" \
    <(zcat "$root/share/man/man6/tiltshot.6.gz") | grep -E 'example\.(org|com|net)')" && fail "a made-up address: $made"
warnings="$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
    "$root/share/man/man6/tiltshot.6.gz" 2>&1 >/dev/null)"
[ -z "$warnings" ] || fail "groff warnings: $warnings"

captureAudio
TILTSHOT_BIN="$root/games/tiltshot"
startGame -window
waitForWindow
# The window icon, from the staged data folder: a pixmap in the hints (classic SDL 1.2) or the
# window manager's icon property (SDL 1.2 over SDL 2).
icon="$(xprop -id "$gameWindow" WM_HINTS _NET_WM_ICON 2>/dev/null | cut -c1-200)"
echo "$icon" | grep -q -e 'bitmap id # to use for icon' -e '_NET_WM_ICON(CARDINAL)' || fail "no window icon: $icon"
fireAndExpectHearing
echo "PASS"
