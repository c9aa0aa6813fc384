#!/usr/bin/env bash
# Frame rate of the real binary on each SDL 1.2, the classic library and sdl12-compat, counted by
# the LD_PRELOAD frame counter (bench/frame_counter.cpp); run under an X server whose screen holds
# a 1920x1080 window (tools/bench.sh starts one). Each run is a window of the given size:
#   paused   the game as it starts (paused: the world still drawn and wobbling, with the HUD);
#   playing  Space pressed and w held: wave 1 in play with the ship firing upwards non-stop;
#   recording  the same with -record, to set the recording's cost beside it.
# A case may name a frame-rate cap as a third word ("640x480 paused 60": -maxfps 60). Each run also
# reports the game's own share of a core (user and system time over the counted seconds).
# The libraries alternate run by run, so both share the machine's moods.
# Usage: tools/frame_rate.sh BUILD_DIR OUTPUT_FILE
# Environment: TILTSHOT_FPS_RUNS (default 3), TILTSHOT_FPS_SECONDS (seconds counted, default 5),
#              TILTSHOT_FPS_CASES (e.g. "1280x720 playing,640x480 paused 60"; default all seven).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$1"
out="$2"
runs="${TILTSHOT_FPS_RUNS:-3}"
seconds="${TILTSHOT_FPS_SECONDS:-5}"
warmup=2
counter="$build/bench/libtiltshot_frame_counter.so"
compatDir="$("$root/tools/fetch_sdl_compat.sh" "$build/sdl-compat")"
work="$(mktemp -d)"
gamePid=""
trap '[ -n "$gamePid" ] && kill -KILL "$gamePid" 2>/dev/null; rm -rf "$work"' EXIT

# CPU time the process has used so far, in clock ticks.
cpuTicks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# measure LIBRARY SIZE STATE [CAP]: prints the frames per second of one run and the percentage of
# one core the game used while its frames were counted.
measure() {
    local library="$1" size="$2" state="$3" cap="${4:-}" libraryPath="" window="" deadline capArgs=()
    local ticks0 ticks1 start0 start1
    [ "$library" = compat ] && libraryPath="$compatDir"
    [ -n "$cap" ] && capArgs=(-maxfps "$cap")
    [ "$state" = recording ] && capArgs+=(-record "$work/recorded.tsr")
    rm -f "$work/fps"
    (cd "$build/data" && LD_LIBRARY_PATH="$libraryPath" LD_PRELOAD="$counter" TILTSHOT_FPS_FILE="$work/fps" \
        TILTSHOT_FPS_WARMUP=$warmup TILTSHOT_FPS_SECONDS="$seconds" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null \
        exec "$build/tiltshot" -window -width "${size%x*}" -height "${size#*x}" "${capArgs[@]}") >/dev/null 2>&1 &
    gamePid=$!
    deadline=$((SECONDS + 60))
    while [ -z "$window" ] && [ $SECONDS -lt $deadline ]; do
        sleep 0.1
        window="$(xdotool search --onlyvisible --pid "$gamePid" 2>/dev/null | head -n 1)" || true
    done
    [ -n "$window" ] || { echo "no window for $library $size" >&2; return 1; }
    xdotool windowfocus "$window" 2>/dev/null || true
    if [ "$state" = playing ] || [ "$state" = recording ]; then
        xdotool key space keydown w
    fi
    sleep "$warmup"
    ticks0="$(cpuTicks "$gamePid")"
    start0="$(date +%s.%N)"
    deadline=$((SECONDS + seconds + 60))
    while [ ! -s "$work/fps" ] && kill -0 "$gamePid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
    ticks1="$(cpuTicks "$gamePid" 2>/dev/null || echo "$ticks0")"
    start1="$(date +%s.%N)"
    [ "$state" = playing ] || [ "$state" = recording ] && xdotool keyup w
    xdotool windowfocus "$window" key Escape 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$gamePid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$gamePid" 2>/dev/null || true
    wait "$gamePid" 2>/dev/null || true
    gamePid=""
    [ -s "$work/fps" ] || { echo "no frame rate for $library $size $state" >&2; return 1; }
    awk -v f="$(cut -d' ' -f1 "$work/fps")" -v t=$((ticks1 - ticks0)) -v hz="$(getconf CLK_TCK)" \
        -v s="$(awk -v a="$start0" -v b="$start1" 'BEGIN { print b - a }')" \
        'BEGIN { printf "%s %.1f\n", f, 100 * t / hz / s }'
}

# The median of the numbers on the standard input.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

cases=("640x480 paused" "640x480 playing" "1280x720 playing" "1920x1080 paused" "1920x1080 playing"
       "640x480 paused 60" "640x480 playing 60")
if [ -n "${TILTSHOT_FPS_CASES:-}" ]; then IFS=, read -r -a cases <<<"$TILTSHOT_FPS_CASES"; fi
declare -A results cpuShare
for run in $(seq "$runs"); do
    for case in "${cases[@]}"; do
        for library in classic compat; do
            read -r fps cpu <<<"$(measure "$library" $case)"
            results["$library $case"]+="$fps "
            cpuShare["$library $case"]+="$cpu "
            echo "run $run: $library $case: $fps fps, $cpu % of a core" >&2
        done
    done
done

{
    echo "# Frames per second of build/tiltshot in a window, median of $runs runs of ${seconds} s each"
    echo "# (after ${warmup} s), on $(nproc) cores; paused: as started; playing: wave 1, firing up non-stop."
    echo "# A cap is -maxfps; cpu is the game's own share of one core, in percent (median)."
    printf '%-8s %-10s %-8s %4s %8s %5s   %s\n' library size state cap median cpu runs
    for case in "${cases[@]}"; do
        read -r size state cap <<<"$case"
        for library in classic compat; do
            share="$(tr ' ' '\n' <<<"${cpuShare["$library $case"]}" | grep . | median)"
            printf '%-8s %-10s %-8s %4s %8s %5s   %s\n' "$library" "$size" "$state" "${cap:--}" \
                "$(tr ' ' '\n' <<<"${results["$library $case"]}" | grep . | median)" "$share" "${results["$library $case"]}"
        done
    done
    for case in "${cases[@]}"; do
        classic="$(tr ' ' '\n' <<<"${results["classic $case"]}" | grep . | median)"
        compat="$(tr ' ' '\n' <<<"${results["compat $case"]}" | grep . | median)"
        printf 'compat / classic, %s: %s\n' "$case" "$(awk -v a="$compat" -v b="$classic" 'BEGIN { printf "%.2f", a / b }')"
    done
} | tee "$out"
