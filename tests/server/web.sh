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
echo 'plain wasm' >"$site/game.wasm"
echo 'br wasm' >"$site/game.wasm.br"
echo 'gzip wasm' >"$site/game.wasm.gz"
echo 'plain data' >"$site/game.data"
echo 'gzip data' >"$site/game.data.gz"
ln -s "$work/outside/secret.txt" "$site/page/state.js.gz"
echo 'old gzip' >"$site/edited.html.gz"
touch -d '1 hour ago' "$site/edited.html.gz"
echo 'edited' >"$site/edited.html"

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
# What each Accept-Encoding is sent: path | Accept-Encoding | body, Content-Encoding, Vary.
while IFS='|' read -r path accepts want; do
  curl -s -D "$work/headers" -o "$work/body" -H "Accept-Encoding: $accepts" "$url$path"
  header() { grep -i "^$1:" "$work/headers" | tr -d '\r' | sed 's/^[^:]*: *//'; }
  got="$(cat "$work/body"), $(header Content-Encoding), $(header Vary), $(header Content-Type)"
  expect "$path with Accept-Encoding '$accepts'" "$want" "$got"
done <<'EOF2'
/game.wasm||plain wasm, , Accept-Encoding, application/wasm
/game.wasm|gzip, deflate, br, zstd|br wasm, br, Accept-Encoding, application/wasm
/game.wasm|gzip|gzip wasm, gzip, Accept-Encoding, application/wasm
/game.wasm|BR;q=0.5|br wasm, br, Accept-Encoding, application/wasm
/game.wasm|br;q=0, gzip;q=0.8|gzip wasm, gzip, Accept-Encoding, application/wasm
/game.wasm|gzip;q=0, br;q=0|plain wasm, , Accept-Encoding, application/wasm
/game.wasm|*|br wasm, br, Accept-Encoding, application/wasm
/game.wasm|identity|plain wasm, , Accept-Encoding, application/wasm
/game.wasm|gzipped, brotli|plain wasm, , Accept-Encoding, application/wasm
/game.data|br|plain data, , Accept-Encoding, application/octet-stream
/game.data|gzip, br|gzip data, gzip, Accept-Encoding, application/octet-stream
/page/state.js|gzip|let x = 1;, , , text/javascript; charset=utf-8
/index.html|gzip, br|<!doctype html><title>tiltshot</title>, , , text/html; charset=utf-8
/edited.html|gzip|edited, , , text/html; charset=utf-8
EOF2
# A browser that holds a copy is told so (304, no body) by its ETag; each copy has its own.
tagOf() { curl -s -D - -o /dev/null -H "Accept-Encoding: $2" "$url$1" | tr -d '\r' | sed -n 's/^[Ee][Tt][Aa][Gg]: *//p'; }
gzipTag="$(tagOf /game.wasm gzip)"
plainTag="$(tagOf /game.wasm '')"
expect "each copy has a tag of its own" yes "$([ -n "$gzipTag" ] && [ -n "$plainTag" ] && [ "$gzipTag" != "$plainTag" ] && echo yes)"
while IFS='|' read -r accepts held want; do
  request GET /game.wasm -H "Accept-Encoding: $accepts" -H "If-None-Match: $held"
  expect "If-None-Match '$held' with Accept-Encoding '$accepts'" "$want" "$status $body"
done <<EOF2
gzip|$gzipTag|304 
gzip|W/$gzipTag|304 
gzip|"other", $gzipTag|304 
|$gzipTag|200 plain wasm
gzip|$plainTag|200 gzip wasm
|"other"|200 plain wasm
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
