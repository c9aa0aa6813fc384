# What the package tests share: the package built and checked with lintian, installed with apt-get,
# and afterwards exactly what apt-get brought purged. The caller defines fail and workDir.
brought=()

# Stops before touching a package this machine already has.
refuseIfInstalled() {
    if [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = "install ok installed" ]; then
        fail "$1 is already installed on this machine; not touching it"
    fi
}

# Builds a package with tools/package-deb.sh and its arguments; its path in deb.
buildPackage() {
    deb="$("$TILTSHOT_SOURCE_DIR/tools/package-deb.sh" "$@" 2>"$workDir/package.log" | tail -n 1)" ||
        fail "tools/package-deb.sh $* failed: $(tail -n 30 "$workDir/package.log")"
    [ -f "$deb" ] || fail "tools/package-deb.sh $* printed no package path (got '$deb')"
    echo "package: $deb"
}

checkWithLintian() {
    lintian --fail-on error,warning "$deb" 2>&1 | grep -v 'running with root privileges' | tee "$workDir/lintian.log"
    [ "${PIPESTATUS[0]}" -eq 0 ] || fail "lintian reports errors or warnings"
}

# Installs deb, named package, with apt-get; what it installs is read from its own plan into brought.
installPackage() {
    local package="$1" installed
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y "$deb" >"$workDir/apt.log" 2>&1 &&
        installed=1 || installed=0
    mapfile -t brought < <(awk '/^The following NEW packages will be installed:/ {on = 1; next}
                                on && /^  / {for (i = 1; i <= NF; i++) print $i; next} {on = 0}' "$workDir/apt.log" |
                           sed 's/:.*//')
    [ "$installed" = 1 ] || { brought+=("$package"); fail "apt-get install failed: $(tail -n 20 "$workDir/apt.log")"; }
    printf 'installed by apt-get: %s\n' "${brought[*]}"
}

purgeBrought() {
    [ ${#brought[@]} -gt 0 ] || return 0
    echo "purging: ${brought[*]}"
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 purge -y -q "${brought[@]}" >/dev/null ||
        echo "FAIL: could not purge ${brought[*]}" >&2
    brought=()
}
