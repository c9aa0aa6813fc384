# Tells the two SDL 1.2 libraries apart; sourced by the end-to-end scripts.

# The kind of an SDL 1.2 library file, from what it holds rather than where it lies: "compat"
# for sdl12-compat, which names its own SDL12COMPAT_* settings inside, else "classic".
sdlKind() {
    if grep -qa 'SDL12COMPAT_' "$1"; then echo compat; else echo classic; fi
}

# The file of the libSDL-1.2.so.0 the loader gives the game under the given LD_LIBRARY_PATH
# (empty when it finds none).
resolveSdl() {
    local found
    found="$(LD_LIBRARY_PATH="$1" ldd "$TILTSHOT_BIN" 2>/dev/null | awk '$1 == "libSDL-1.2.so.0" && $3 ~ /^\// {print $3}')"
    [ -n "$found" ] && readlink -f "$found"
    return 0
}
