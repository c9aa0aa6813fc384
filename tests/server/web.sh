#!/usr/bin/env bash
# The page's files from --web DIR beside the API, and nothing outside that folder: not through
# dots, encoded slashes or dots, backslashes, links that lead out, a folder beside it whose name
# begins with its name, nor anything but a regular file (a FIFO would hold a thread in open()).
# Files are sent as they are read: many downloads of a large one at once cost the server no memory.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
site="$work/site"
mkdir -p "$site/page" "$work/outside"
echo '<!doctype html><title>tiltshot</title>' >"$site/index.html"
echo 'let x = 1;' >"$site/page/state.js"
echo 'hidden' >"$site/.env"
echo 'secret' >"$work/outside/secret.txt"
ln -s "$work/outside/secret.txt" "$site/leak.txt"
ln -s "$work/outside" "$site/out"
ln -s page/state.js "$site/inside.js"
mkdir -p "$work/site-private"
echo 'private' >"$work/site-private/key.txt"
ln -s "$work/site-private/key.txt" "$site/beside.txt"
mkfifo "$site/pipe.js"
head -c $((64 << 20)) /dev/zero >"$site/big.data"

startServer --workers 1 --web "$site"
request GET /
expect "/ is the page" "200 <!doctype html><title>tiltshot</title>" "$status $body"
type="$(curl -s -o /dev/null -w '%{content_type}' "$url/page/state.js")"
expect "a script and its type" "text/javascript; charset=utf-8" "$type"
request GET /inside.js
expect "a link that stays inside" "200 let x = 1;" "$status $body"
request GET /api/games
expect "the API beside the page" "200 []" "$status $body"
request GET /healthz
expect "healthz beside the page" 200 "$status"
while read -r path; do
  request GET "$path" --path-as-is
  expect "$path is not served" "404" "$status"
  [[ "$body" != *secret* && "$body" != *private* ]] || expect "$path shows nothing outside" nothing "$body"
done <<'EOF2'
/../outside/secret.txt
/page/../../outside/secret.txt
/%2e%2e/outside/secret.txt
/page%2f..%2f..%2foutside%2fsecret.txt
/..%2foutside%2fsecret.txt
/%2E%2E%2Foutside/secret.txt
/page/..%5c..%5coutside%5csecret.txt
/leak.txt
/out/secret.txt
/.env
/page/
/nothing.html
/%00index.html
//etc/passwd
/page/state.js%00.html
/beside.txt
/../site-private/key.txt
/%2e%2e/site-private/key.txt
/..%2fsite-private%2fkey.txt
/%2E%2E%2Fsite-private%2Fkey.txt
/page/..%2f..%2fsite-private%2fkey.txt
/pipe.js
EOF2
# Still answering after the FIFO: no thread of its was left waiting.
request GET /page/state.js
expect "served after the FIFO" "200 let x = 1;" "$status $body"
# A file asked for twice at once: both sent, or the first with the connection ended after it,
# never the second lost without a word.
exec 3<>"/dev/tcp/127.0.0.1/${url##*:}"
printf 'GET /page/state.js HTTP/1.1\r\nHost: x\r\n\r\nGET /page/state.js HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n' >&3
timeout 60 cat <&3 >"$work/twice"
exec 3<&-
answers="$(grep -ac '^HTTP/1.1 200' "$work/twice") $(tr -d '\r' <"$work/twice" | grep -ai '^Connection:' | tail -n 1)"
[[ "$answers" =~ ^[12]\ Connection:\ close$ ]] && answers=answered
expect "a file asked for twice at once" answered "$answers"
expect "the file whole in each answer" "$(grep -ac '^HTTP/1.1 200' "$work/twice")" "$(grep -ac '^let x = 1;' "$work/twice")"
# Eight downloads of the 64 MB file held open, read slowly: a server holding each file whole would
# grow by 512 MB; one sending as it reads grows by little.
rssKb() { awk '/^VmRSS/ {print $2}' "/proc/$serverPid/status"; }
before="$(rssKb)"
pids=()
for i in $(seq 1 8); do
  curl -s --limit-rate 2M -o "$work/big$i" "$url/big.data" &
  pids+=($!)
done
# Measured once every download is under way (the server is sending: a server that reads the file
# whole has done so) and long before any can end (64 MB at 2 MB/s).
for i in $(seq 1 300); do
  started=0
  for j in $(seq 1 8); do [ -s "$work/big$j" ] && started=$((started + 1)); done
  [ "$started" = 8 ] && break
  sleep 0.1
done
grown=$(( $(rssKb) - before ))
for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
wait "${pids[@]}" 2>/dev/null
expect "eight large downloads at once cost under 64 MB" yes "$([ "$grown" -lt 65536 ] && echo yes)"
curl -s -o /dev/null -w '%{http_code} %{size_download}' "$url/big.data" >"$work/whole"
expect "the large file arrives whole" "200 $((64 << 20))" "$(cat "$work/whole")"
type="$(curl -s -I -o /dev/null -w '%{http_code} %{size_download}' "$url/big.data")"
expect "HEAD tells without sending" "200 0" "$type"
request POST / --data-binary x
expect "the page is only read" 404 "$status"
stopServer

startServer --workers 1
request GET /
expect "no --web: no page" 404 "$status"
finish
