#!/usr/bin/env bash
# The server's Debian package under a real systemd: a minimal root of this machine's Debian release,
# booted with systemd-nspawn on a network of its own (so the unit's port is its own), gets the
# package from apt-get; systemd starts the service, which answers /healthz, keeps its table in
# /var/lib/tiltshot-server as a dynamic user, ranks a finished game and still has it after a
# restart; removing stops it and keeps the table, purging leaves nothing. Skips only where the
# container cannot boot systemd at all; once systemd runs, any fault of the package fails.
# Needs root, debootstrap, systemd-nspawn and Debian's archive; leaves nothing on the machine.
set -u
: "${TILTSHOT_SOURCE_DIR:?the source folder}"
mirror="${TILTSHOT_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
replay=keys-game-over.tsr
machine="tiltshot-systemd-$$"
workDir=""
rootDir=""
nspawnPid=""
leader=""
cgroups=()
madeNspawnRun=0
times=()
stepStart=$SECONDS

fail() {
    echo "FAIL: $*" >&2
    if [ -n "$leader" ] && [ -d "/proc/$leader" ]; then
        echo "--- the service in the container:" >&2
        inside systemctl status --no-pager --lines=0 tiltshot-server >&2 2>&1
        inside journalctl --no-pager -n 30 -u tiltshot-server >&2 2>&1
    fi
    exit 1
}
skip() {
    echo "SKIP: $*"
    exit 77
}
# The time of the step just done.
step() {
    times+=("$(printf '%-36s %4ss' "$1" $((SECONDS - stepStart)))")
    echo "--- $1: $((SECONDS - stepStart)) s"
    stepStart=$SECONDS
}

[ "$(id -u)" = 0 ] || fail "this test boots a container: run it as root"
for tool in debootstrap systemd-nspawn nsenter; do
    command -v "$tool" >/dev/null || fail "$tool is missing (tools/setup.sh tests installs it)"
done
workDir="$(mktemp -d /var/tmp/tiltshot-systemd.XXXXXX)"
rootDir="$workDir/root"

# A command inside the booted container, in a clean environment.
inside() {
    nsenter --target "$leader" --all env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
        DEBIAN_FRONTEND=noninteractive "$@"
}

# Where systemd does not run this machine, nspawn keeps its container in the cgroup it was started
# from, making payload/ and supervisor/ there: it is given one of its own, removed afterwards, so
# that nothing is left beside other work and two containers never share one.
enterOwnCgroup() {
    local dir
    for dir in "${cgroups[@]}"; do
        echo "$BASHPID" >"$dir/cgroup.procs" || return 1
    done
}
makeCgroups() {
    [ -d /run/systemd/system ] && return 0
    local id controllers path mount dir
    while IFS=: read -r id controllers path; do
        mount=""
        if [ "$controllers" = name=systemd ]; then
            mount="$(findmnt -rn -t cgroup -O name=systemd -o TARGET | head -n 1)"
        elif [ "$id" = 0 ] && [ -z "$controllers" ]; then
            mount="$(findmnt -rn -t cgroup2 -o TARGET | head -n 1)"
        fi
        [ -n "$mount" ] || continue
        dir="$mount${path%/}/$machine"
        mkdir "$dir" || fail "cannot make the cgroup $dir for the container"
        cgroups+=("$dir")
    done </proc/self/cgroup
}
removeCgroups() {
    local dir
    for dir in "${cgroups[@]}"; do
        [ -d "$dir" ] && find "$dir" -depth -type d -exec rmdir {} + 2>/dev/null
        [ ! -d "$dir" ] || echo "could not remove the cgroup $dir" >&2
    done
    cgroups=()
}
nspawnOptions=(--quiet --register=no --directory="$rootDir" --machine="$machine")
[ -d /run/systemd/system ] || nspawnOptions+=(--keep-unit)

# A command run in the root as a container on this machine's network, bounded.
runInRoot() {
    local status
    makeCgroups
    (enterOwnCgroup && exec timeout 900 systemd-nspawn "${nspawnOptions[@]}" --pipe "$@")
    status=$?
    removeCgroups
    return "$status"
}

stopContainer() {
    if [ -n "$nspawnPid" ] && kill -0 "$nspawnPid" 2>/dev/null; then
        [ -n "$leader" ] && timeout 20 nsenter --target "$leader" --all systemctl poweroff 2>/dev/null
        local deadline=$((SECONDS + 60)) signal=TERM
        while kill -0 "$nspawnPid" 2>/dev/null; do
            if [ $SECONDS -ge $deadline ]; then
                [ "$signal" = KILL ] && break
                # nspawn asks the container to halt on TERM; KILL ends it and the container with it.
                kill -"$signal" "$nspawnPid" 2>/dev/null
                [ "$signal" = TERM ] && signal=KILL
                deadline=$((SECONDS + 30))
            fi
            sleep 0.2
        done
        wait "$nspawnPid" 2>/dev/null
    fi
    nspawnPid=""
    leader=""
}
cleanUp() {
    stopContainer
    removeCgroups
    # nspawn cannot remove its propagation folder where /run is not a tmpfs.
    rm -rf /run/systemd/nspawn/propagate/"$machine"
    if [ "$madeNspawnRun" = 1 ]; then
        rmdir /run/systemd/nspawn/propagate /run/systemd/nspawn/locks /run/systemd/nspawn 2>/dev/null
    fi
    if [ -n "$workDir" ]; then
        local point
        while IFS= read -r point; do
            umount -l "$point" || true
        done < <(awk -v top="$workDir" 'index($5, top "/") == 1 {print $5}' /proc/self/mountinfo | sort -r)
        rm -rf --one-file-system "$workDir"
    fi
    [ ${#times[@]} -eq 0 ] || printf '%s\n' "times:" "${times[@]}"
}
trap cleanUp EXIT
trap 'exit 1' INT TERM
[ -d /run/systemd/nspawn ] || madeNspawnRun=1

read -r wantScore wantWave < <(awk -v name="$replay" '$1 == name {print $2, $3}' \
    "$TILTSHOT_SOURCE_DIR/tests/replays/results.txt")
[ -n "${wantWave:-}" ] || fail "tests/replays/results.txt has no line for $replay"

source "$TILTSHOT_SOURCE_DIR/tests/package/lib.sh"
buildPackage server
step "package built"

# The package is built against this machine's libraries: the root is of the same release.
release="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
[ -n "$release" ] || fail "no VERSION_CODENAME in /etc/os-release"
timeout 1200 debootstrap --variant=minbase --include=systemd,systemd-sysv,dbus,curl \
    "$release" "$rootDir" "$mirror" >"$workDir/debootstrap.log" 2>&1 ||
    fail "debootstrap of $release from $mirror failed: $(tail -n 20 "$workDir/debootstrap.log")"
# A root thrown away after the test: dpkg need not sync every file.
echo force-unsafe-io >"$rootDir/etc/dpkg/dpkg.cfg.d/unsafe-io"
mkdir -p "$rootDir/srv/test"
cp "$deb" "$TILTSHOT_SOURCE_DIR/tests/replays/$replay" "$rootDir/srv/test/"
debName="$(basename "$deb")"
step "debootstrap $release"

# Where no container can run at all, nothing below can.
runInRoot true >"$workDir/probe.log" 2>&1 ||
    skip "systemd-nspawn cannot run a container here: $(tail -n 20 "$workDir/probe.log")"
# The booted container has no network but its own loopback: the package's dependencies are
# fetched now, on this machine's network, for apt-get in there.
runInRoot env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --download-only "/srv/test/$debName" \
    >"$workDir/download.log" 2>&1 ||
    fail "could not fetch the package's dependencies into the root: $(tail -n 20 "$workDir/download.log")"
step "dependencies fetched"

makeCgroups
(enterOwnCgroup && exec systemd-nspawn "${nspawnOptions[@]}" --boot --private-network --console=passive) \
    >"$workDir/boot.log" 2>&1 &
nspawnPid=$!
# The container's first process is nspawn's child once it has become systemd.
deadline=$((SECONDS + 180))
state=""
while :; do
    if ! kill -0 "$nspawnPid" 2>/dev/null; then
        skip "systemd could not boot in a container here: $(tail -n 20 "$workDir/boot.log")"
    fi
    if [ -z "$leader" ]; then
        for child in $(cat /proc/"$nspawnPid"/task/*/children 2>/dev/null); do
            [ "$(cat "/proc/$child/comm" 2>/dev/null)" = systemd ] && leader="$child"
        done
    fi
    if [ -n "$leader" ]; then
        state="$(inside systemctl is-system-running 2>/dev/null)"
        case "$state" in running | degraded) break ;; esac
    fi
    [ $SECONDS -lt $deadline ] ||
        fail "the container's systemd did not finish booting within 180 s (state '$state'): $(tail -n 20 "$workDir/boot.log")"
    sleep 0.5
done
if [ "$state" = degraded ]; then
    echo "the container booted degraded, before the package went in:"
    inside systemctl --failed --no-pager --plain
fi
step "container booted ($state)"

inside timeout 600 apt-get install -y -q "/srv/test/$debName" >"$workDir/apt.log" 2>&1 ||
    fail "apt-get install in the container failed: $(tail -n 20 "$workDir/apt.log")"
step "apt-get install"

# Waits, bounded, for the service to be active and answer /healthz.
awaitService() {
    local deadline=$((SECONDS + 60)) active
    until active="$(inside systemctl is-active tiltshot-server)" && [ "$active" = active ] &&
        inside curl -fsS --max-time 5 "http://$address/healthz" >/dev/null 2>&1; do
        [ "$active" != failed ] || fail "systemd reports the service failed"
        [ $SECONDS -lt $deadline ] ||
            fail "the service was not active and answering /healthz within 60 s (systemd says '$active')"
        sleep 0.2
    done
}
unit="$(inside dpkg -L tiltshot-server | grep '/systemd/system/tiltshot-server\.service$')" ||
    fail "the package has no systemd unit"
address="$(inside sed -n 's/^ExecStart=.*--listen \([^ ]*\).*/\1/p' "$unit")"
[ -n "$address" ] || fail "no --listen address in the unit's ExecStart"
inside systemctl is-enabled --quiet tiltshot-server || fail "the package did not enable the service"
awaitService
echo "systemd started the service; http://$address/healthz answers"
step "service active, /healthz answers"

# The table is in the state folder, which systemd made for the service's dynamic user: not root,
# one of the numbers systemd keeps for dynamic users, the service's own and no one else's.
mainPid="$(inside systemctl show -P MainPID tiltshot-server)"
serviceUid="$(inside awk '/^Uid:/ {print $2}' "/proc/$mainPid/status")"
tableUid="$(inside stat -c %u /var/lib/tiltshot-server/table.sqlite)"
mode="$(inside stat -L -c %a /var/lib/tiltshot-server)"
link="$(inside readlink /var/lib/tiltshot-server)"
[ -n "${tableUid:-}" ] || fail "no table in /var/lib/tiltshot-server"
[ "$tableUid" -ge 61184 ] && [ "$tableUid" -le 65519 ] ||
    fail "the table belongs to uid $tableUid, not a dynamic user"
[ "$tableUid" = "$serviceUid" ] || fail "the table belongs to uid $tableUid, the service runs as $serviceUid"
[ "$mode" = 700 ] || fail "the state folder has mode $mode, not 700"
[ "$link" = private/tiltshot-server ] || fail "/var/lib/tiltshot-server is not systemd's link to private/ ($link)"
echo "the table is in /var/lib/tiltshot-server, owned by the dynamic user $tableUid"

answer="$(inside curl -sS --max-time 120 -w ' %{http_code}' --data-binary "@/srv/test/$replay" \
    "http://$address/api/games?name=systemd")"
[[ "$answer" == *"\"score\":$wantScore,"*"\"wave\":$wantWave}"*' 201' ]] ||
    fail "$replay was not ranked with score $wantScore, wave $wantWave: $answer"
id="$(sed -n 's/.*"id":"\([0-9a-f]*\)".*/\1/p' <<<"$answer")"
listed() {
    local top
    top="$(inside curl -fsS --max-time 10 "http://$address/api/games?list=open&top=10")" || fail "GET /api/games?list=open&top=10 failed"
    [[ "$top" == *"\"id\":\"$id\""*"\"score\":$wantScore,"* ]] || fail "the game $id is not in the top ten $1: $top"
}
listed "after it was sent"
step "game sent and listed"

inside timeout 120 systemctl restart tiltshot-server || fail "systemctl restart failed"
awaitService
listed "after a restart"
step "restart, game still listed"

# Processes of the service's user left in the container.
leftOver() {
    inside sh -c 'exec awk -v uid="$1" "$2" /proc/[0-9]*/status' sh "$serviceUid" \
        '/^Uid:/ && $2 == uid {print FILENAME}' 2>/dev/null
}
inside timeout 300 apt-get remove -y -q tiltshot-server >"$workDir/remove.log" 2>&1 ||
    fail "apt-get remove failed: $(tail -n 20 "$workDir/remove.log")"
[ "$(inside systemctl is-active tiltshot-server)" != active ] || fail "the service still runs after apt-get remove"
[ -z "$(leftOver)" ] || fail "processes of the service's user outlive apt-get remove: $(leftOver)"
inside test -f /var/lib/private/tiltshot-server/table.sqlite || fail "apt-get remove deleted the table"
step "apt-get remove"

inside timeout 300 apt-get purge -y -q tiltshot-server >"$workDir/purge.log" 2>&1 ||
    fail "apt-get purge failed: $(tail -n 20 "$workDir/purge.log")"
loadState="$(inside systemctl show -P LoadState tiltshot-server)"
[ "$loadState" = not-found ] || fail "systemd still knows the unit after purging (LoadState=$loadState)"
[ -z "$(leftOver)" ] || fail "processes of the service's user outlive the purge: $(leftOver)"
# The container's own /proc, /sys and /run are mounts nspawn's namespace alone sees.
junk="$(find "$rootDir" -path "$rootDir/srv/test" -prune -o -name '*tiltshot*' -print)"
[ -z "$junk" ] || fail "purging left behind: $junk"
step "apt-get purge"

timeout 20 nsenter --target "$leader" --all systemctl poweroff ||
    fail "the container's systemd did not take the poweroff"
deadline=$((SECONDS + 60))
while kill -0 "$nspawnPid" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || fail "the container did not power off within 60 s"
    sleep 0.2
done
wait "$nspawnPid" || fail "systemd-nspawn exited with status $?: $(tail -n 5 "$workDir/boot.log")"
nspawnPid=""
leader=""
step "container powered off"
echo "PASS"
