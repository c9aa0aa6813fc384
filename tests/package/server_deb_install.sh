#!/usr/bin/env bash
# The server's Debian package, built by tools/package-deb.sh server, passes lintian, installs with
# apt-get, its unit passes systemd's own check, the service answers /healthz (started by systemd
# where it runs the machine, else as the unit would start it: an unprivileged user, a state
# folder of its own), and purging leaves nothing behind. Changes the system while it runs.
set -u
: "${TILTSHOT_SOURCE_DIR:?the source folder}"
workDir="$(mktemp -d)"
serverPid=""
source "$TILTSHOT_SOURCE_DIR/tests/package/lib.sh"

fail() {
    echo "FAIL: $*" >&2
    [ -s "$workDir/server.log" ] && { echo "--- server log:" >&2; tail -n 20 "$workDir/server.log" >&2; }
    exit 1
}
removePackage() {
    if [ -n "$serverPid" ] && kill -0 "$serverPid" 2>/dev/null; then
        kill -KILL "$serverPid"
        wait "$serverPid" 2>/dev/null
    fi
    serverPid=""
    purgeBrought
}
trap 'removePackage; rm -rf "$workDir"' EXIT

refuseIfInstalled tiltshot-server
buildPackage server
checkWithLintian
installPackage tiltshot-server

unit="$(dpkg -L tiltshot-server | grep '/systemd/system/tiltshot-server\.service$')" ||
    fail "the package has no systemd unit"
[ "$(man -w 8 tiltshot-server)" = /usr/share/man/man8/tiltshot-server.8.gz ] || fail "man 8 tiltshot-server finds no page"
# The nginx front: a conffile, left for the operator to enable, and the front's own test passes
# with the site and the server as installed.
site=/etc/nginx/sites-available/tiltshot-server
dpkg-query -W -f='${Conffiles}\n' tiltshot-server | grep -q " $site " || fail "the nginx site is not a conffile"
[ ! -e /etc/nginx/sites-enabled/tiltshot-server ] || fail "installing the package enabled the nginx site"
# Several fronts on one Redis: the piece the site takes in once it is linked, not linked yet.
[ -f /usr/share/tiltshot-server/live-redis.conf ] || fail "the package has no Redis piece for the site"
[ ! -e /etc/nginx/tiltshot-server-live-redis.conf ] || fail "installing the package enabled Redis"
main=/etc/nginx/tiltshot-server-main.conf
dpkg-query -W -f='${Conffiles}\n' tiltshot-server | grep -q " $main " || fail "nginx's main piece is not a conffile"
if [ -x /usr/sbin/nginx ]; then
    # The required step of the deploy: Debian's own nginx.conf is found short, and with its events
    # block replaced by the package's piece, as the docs say, nginx takes it and the check passes.
    check=/usr/share/tiltshot-server/check-nginx
    cp /etc/nginx/nginx.conf "$workDir/nginx.conf"
    if grep -q 'worker_connections 768;' "$workDir/nginx.conf"; then
        "$check" "$workDir/nginx.conf" >"$workDir/check.log" 2>&1
        [ $? = 1 ] && grep -q "include $main;" "$workDir/check.log" ||
            { cat "$workDir/check.log" >&2; fail "the check passes Debian's own nginx.conf"; }
    fi
    sed -i -e "/^events {/,/^}/c include $main;" "$workDir/nginx.conf"
    "$check" "$workDir/nginx.conf" || fail "the check refuses nginx.conf with the package's piece"
    echo "the check finds Debian's nginx.conf short and takes it with the package's piece"
    TILTSHOT_FRONT_SITE="$site" TILTSHOT_FRONT_MAIN="$main" TILTSHOT_SERVER=/usr/sbin/tiltshot-server \
        bash "$TILTSHOT_SOURCE_DIR/tests/server/front.sh" >"$workDir/front.log" 2>&1 ||
        { tail -n 30 "$workDir/front.log" >&2; fail "the front's test fails with the installed site"; }
    echo "the front's test passes with the installed site and server"
fi
systemd-analyze verify "$unit" 2>&1 | tee "$workDir/verify.log"
[ "${PIPESTATUS[0]}" -eq 0 ] || fail "systemd-analyze verify rejects the unit"
# systemd's own score of the unit's sandbox, 0 locked down to 10 wide open (its threshold counts tenths).
systemd-analyze security --offline=yes --threshold=20 "$unit" >"$workDir/security.log" 2>&1 ||
    fail "the unit's exposure is over 2: $(tail -n 1 "$workDir/security.log")"
grep -qx 'DynamicUser=yes' "$unit" && grep -qx 'StateDirectory=tiltshot-server' "$unit" ||
    fail "the unit does not run as a dynamic user with its state in /var/lib/tiltshot-server"

healthy() { curl -fsS --max-time 5 "http://$1/healthz" >/dev/null 2>&1; }
# Waits for the server to answer, failing fast if it died.
awaitHealth() {
    local address="$1" deadline=$((SECONDS + 60))
    until healthy "$address"; do
        [ -z "$serverPid" ] || kill -0 "$serverPid" 2>/dev/null || fail "the server exited before answering /healthz"
        [ $SECONDS -lt $deadline ] || fail "no answer on http://$address/healthz within 60 s"
        sleep 0.2
    done
}

if [ -d /run/systemd/system ]; then
    systemctl is-enabled --quiet tiltshot-server || fail "the service is not enabled"
    address="$(sed -n 's/^ExecStart=.*--listen \([^ ]*\).*/\1/p' "$unit")"
    awaitHealth "$address"
    [ -f /var/lib/tiltshot-server/table.sqlite ] || fail "the service keeps no table in /var/lib/tiltshot-server"
    echo "systemd runs the service; /healthz answers"
else
    # No systemd here: the installed binary started as the unit would, as an unprivileged user.
    state="$workDir/state"
    mkdir -m 0700 "$state" && chown nobody "$state"
    chmod 0755 "$workDir"
    setpriv --reuid=nobody --regid=nogroup --clear-groups --no-new-privs \
        /usr/sbin/tiltshot-server --listen 127.0.0.1:0 --db "sqlite:$state/table.sqlite" \
        2>"$workDir/server.log" &
    serverPid=$!
    # The server names the port it was given.
    deadline=$((SECONDS + 60))
    until address="$(grep -m1 -o 'listening on 127\.0\.0\.1:[0-9]*' "$workDir/server.log")"; do
        kill -0 "$serverPid" 2>/dev/null || fail "the server exited before listening"
        [ $SECONDS -lt $deadline ] || fail "the server named no port within 60 s"
        sleep 0.2
    done
    awaitHealth "${address#listening on }"
    [ -f "$state/table.sqlite" ] || fail "the server keeps no table in its state folder"
    # The packaged binary's verifiers re-play a finished game and rank it.
    answer="$(curl -sS --max-time 120 -w ' %{http_code}' --data-binary @"$TILTSHOT_SOURCE_DIR/tests/replays/stick-game-over.tsr" \
        "http://${address#listening on }/api/games?name=package")"
    [[ "$answer" == *'"score":2040'*' 201' ]] || fail "a finished game was not ranked: $answer"
    echo "no systemd on this machine: the installed binary, run as the unit would, answers /healthz"
fi

removePackage
for path in /usr/sbin/tiltshot-server "$unit" /usr/share/man/man8/tiltshot-server.8.gz /var/lib/tiltshot-server "$site" \
    "$main" /usr/share/tiltshot-server; do
    [ ! -e "$path" ] || fail "purging the package left $path behind"
done
echo "PASS"
