#!/usr/bin/env bash
# The page's files from --web DIR beside the API, and nothing outside that folder: not through
# dots, encoded slashes or dots, backslashes, nor links that lead out.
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
  [[ "$body" != *secret* ]] || expect "$path shows nothing outside" nothing "$body"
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
EOF2
request POST / --data-binary x
expect "the page is only read" 404 "$status"
stopServer

startServer --workers 1
request GET /
expect "no --web: no page" 404 "$status"
finish
