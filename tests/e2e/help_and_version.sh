#!/usr/bin/env bash
# The real binary answers -help and -version, and refuses bad player settings, without starting:
# no display, no window, no score lines.
set -u
: "${TILTSHOT_BIN:?the game binary}"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# run ARGS...: runs the game with no display at all, so a started game could only fail.
run() { env -u DISPLAY timeout 20 "$TILTSHOT_BIN" "$@" >"$out/stdout" 2>"$out/stderr"; status=$?; }

for option in -help --help; do
    run -window "$option" -maxfps 0
    [ "$status" = 0 ] || fail "$option: status $status"
    grep -q '^Usage: tiltshot \[options\]$' "$out/stdout" || fail "$option: no usage line"
    for listed in -width -height -window -nosound -aimaxes -pausebutton -maxfps -scores -world -name -watch -help -version; do
        grep -q -- "^  $listed" "$out/stdout" || fail "$option does not list $listed"
    done
    if grep -q '^Score:' "$out/stdout"; then fail "$option printed score lines"; fi
    [ ! -s "$out/stderr" ] || fail "$option wrote on stderr: $(cat "$out/stderr")"
done

for option in -version --version; do
    run "$option"
    [ "$status" = 0 ] || fail "$option: status $status"
    [ "$(cat "$out/stdout")" = "tiltshot 1.0.0" ] || fail "$option printed '$(cat "$out/stdout")'"
done

# Each case: a pattern for the message (dots for spaces), then the arguments.
while read -r expected args; do
    # shellcheck disable=SC2086
    run -window $args
    [ "$status" = 1 ] || fail "$args: status $status, expected 1"
    [ ! -s "$out/stdout" ] || fail "$args: printed on stdout: $(cat "$out/stdout")"
    [ "$(wc -l <"$out/stderr")" = 1 ] || fail "$args: not one line on stderr: $(cat "$out/stderr")"
    grep -q "^tiltshot: $expected" "$out/stderr" || fail "$args: stderr '$(cat "$out/stderr")'"
done <<'CASES'
-maxfps:."0".is.not.a.frame.rate -maxfps 0
-maxfps.is.missing.a.value -maxfps
-pausebutton:."x".is.not.a.button -pausebutton x
-aimaxes:.the.two.axes.must.differ -aimaxes 3 3
-world:."ftp://example.org".is.not.an.http.or.https.URL -world ftp://example.org
-world:."http://example.org/#top".is.not.an.http.or.https.URL -world http://example.org/#top
-world.is.missing.its.URL -world
-name:."aaaaaaaaaaaaaaaaa".is.not.1.to.16.visible.characters -world http://127.0.0.1:9 -name aaaaaaaaaaaaaaaaa
CASES
echo "PASS"
