#!/usr/bin/env bash
# Builds the libFuzzer target with clang (AddressSanitizer and UndefinedBehaviorSanitizer on)
# into build-fuzz/ and fuzzes the game for a while, starting from the checked-in corpus.
#
#   tools/fuzz.sh [SECONDS] [--update-corpus]
#   tools/fuzz.sh --replays [SECONDS]
#   tools/fuzz.sh --server [SECONDS]
#
# SECONDS defaults to 300. With --replays the replay reader and its re-simulation are fuzzed
# instead, starting from the golden replays (tests/replays); its finds stay in build-fuzz/. With
# --server the world table server's request handler is, from a few requests made here. New finds go to build-fuzz/corpus; with --update-corpus the
# checked-in corpus (tests/fuzz_corpus) is replaced by a small set of inputs that reaches
# every code edge the old corpus and the new finds reach. A crash or broken invariant leaves its
# input as build-fuzz/crash-* and makes this script fail.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds=300
update=0
replays=0
server=0
for arg in "$@"; do
  case "$arg" in
    --update-corpus) update=1 ;;
    --replays) replays=1 ;;
    --server) server=1 ;;
    *[!0-9]*|'') echo "usage: tools/fuzz.sh [SECONDS] [--update-corpus] | --replays [SECONDS] | --server [SECONDS]" >&2; exit 2 ;;
    *) seconds="$arg" ;;
  esac
done

build="$root/build-fuzz"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DTILTSHOT_FUZZ=ON -DTILTSHOT_SANITIZE=ON -DTILTSHOT_TESTS=OFF -DTILTSHOT_BENCH=OFF >/dev/null
# Leaks inside Mesa, X11 or SDL are none of the game's; the fuzzer never opens those anyway.
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
if [ "$replays" = 1 ]; then
  cmake --build "$build" -j"$(nproc)" --target tiltshot_replay_fuzz
  corpus="$build/replay-corpus"
  mkdir -p "$corpus"
  cp -n "$root"/tests/replays/*.tsr "$corpus"/
  cd "$build"
  exec "$build/tests/fuzz/tiltshot_replay_fuzz" -max_total_time="$seconds" -max_len=65536 -timeout=30 \
    -rss_limit_mb=2048 -print_final_stats=1 "$corpus"
fi
if [ "$server" = 1 ]; then
  cmake --build "$build" -j"$(nproc)" --target tiltshot_server_fuzz
  corpus="$build/server-corpus"
  mkdir -p "$corpus"
  # Requests: a method letter (G GET, P POST, ...), the path, a newline, the query, a newline, the body.
  printf 'G/api/games\ntop=5\n' >"$corpus/top"
  printf 'G/healthz\n\n' >"$corpus/healthz"
  printf 'G/../leak.txt\n\n' >"$corpus/dots"
  printf 'G/index.html\n\n' >"$corpus/page"
  printf 'G/api/games/b567cea052afbabfcaaef85822e3dc90c146588f3d20e98faea85879e36a5e0c/replay\n\n' >"$corpus/replay"
  { printf 'P/api/games\nname=Ann\n'; cat "$root/tests/replays/keys-game-over.tsr"; } >"$corpus/submit"
  { printf 'P/api/games\nname=Bo\n'; cat "$root/tests/replays/native-window.tsr"; } >"$corpus/escape"
  printf 'G/api/games\nlist=open&top=5\n' >"$corpus/open"
  printf 'P/api/tickets\n\n' >"$corpus/ticket"
  # A ticket signed with the target's own key, so commits reach the store.
  signed="t1.$(printf '%032d' 7).12345.1797000000000"
  mac="$(printf '%s' "$signed" | openssl dgst -sha256 -hmac 'fuzzing key' -binary | basenc --base64url | tr -d '=\n')"
  digest="$(sha256sum "$root/tests/replays/keys-game-over.tsr" | cut -c1-64)"
  printf 'P/api/commits\nticket=%s&digest=%s\n' "$signed.$mac" "$digest" >"$corpus/commit"
  cd "$build"
  exec "$build/tests/fuzz/tiltshot_server_fuzz" -max_total_time="$seconds" -max_len=65536 -timeout=30 \
    -rss_limit_mb=2048 -print_final_stats=1 "$corpus"
fi
cmake --build "$build" -j"$(nproc)" --target tiltshot_fuzz

corpus="$build/corpus"
mkdir -p "$corpus"
cp -n "$root"/tests/fuzz_corpus/* "$corpus"/ 2>/dev/null || true
cd "$build"
"$build/tests/fuzz/tiltshot_fuzz" -max_total_time="$seconds" -max_len=8192 -timeout=10 -print_final_stats=1 \
  "$corpus"

if [ "$update" = 1 ]; then
  fresh="$(mktemp -d)"
  "$build/tests/fuzz/tiltshot_fuzz" -merge=1 -use_counters=0 -max_len=8192 "$fresh" "$corpus" "$root/tests/fuzz_corpus"
  rm -f "$root"/tests/fuzz_corpus/*
  cp "$fresh"/* "$root/tests/fuzz_corpus/"
  rm -rf "$fresh"
  echo "tests/fuzz_corpus now holds $(ls "$root/tests/fuzz_corpus" | wc -l) inputs"
fi
