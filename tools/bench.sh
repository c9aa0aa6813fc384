#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs them: the rules, the picture under a virtual X
# server with Mesa's software renderer, the real binary's launch to its first frame, and the real
# binary's frame rate on the classic SDL 1.2 and on sdl12-compat (tools/frame_rate.sh).
# Usage: tools/bench.sh [output folder]        (default: bench/results/latest)
# Environment: TILTSHOT_BUILD_DIR (default build/), TILTSHOT_BENCH_REPS (default 5),
#              TILTSHOT_LAUNCH_RUNS (default 7), TILTSHOT_BENCH_PARTS (default "rules render launch
#              fps replays server": which parts to run), and those of tools/frame_rate.sh and
#              tools/bench-server.sh (the world table's server under wrk).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TILTSHOT_BUILD_DIR:-$root/build}"
out="${1:-$root/bench/results/latest}"
reps="${TILTSHOT_BENCH_REPS:-5}"
launches="${TILTSHOT_LAUNCH_RUNS:-7}"
parts=" ${TILTSHOT_BENCH_PARTS:-rules render launch fps replays server} "
screen=(-a -s "-screen 0 1280x1024x24")

"$root/tools/setup.sh" tests
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTILTSHOT_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target tiltshot tiltshot_rules_bench tiltshot_render_bench tiltshot_first_frame \
  tiltshot_frame_counter tiltshot_replay_bench sounds
mkdir -p "$out"

# xvfb-run -a can lose a race for a display number with another run starting at the same moment.
underX() {
  for attempt in 1 2 3; do
    if xvfb-run "${screen[@]}" "$@"; then return 0; fi
    echo "(attempt $attempt under Xvfb failed)" >&2
    sleep 2
  done
  return 1
}

# Repetitions in random order, so the bare frame and the frames it limits share the machine's moods.
flags=(--benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true
       --benchmark_report_aggregates_only=true --benchmark_color=false)

if [[ $parts == *" rules "* ]]; then
  "$build/bench/tiltshot_rules_bench" "${flags[@]}" | tee "$out/rules.txt"
fi
if [[ $parts == *" render "* ]]; then
  underX "$build/bench/tiltshot_render_bench" "${flags[@]}" | tee "$out/render.txt"
  # The same in CPU time with the renderer in the game's thread: steadier on a shared machine.
  LP_NUM_THREADS=0 underX "$build/bench/tiltshot_render_bench" --clock=cpu "${flags[@]}" | tee "$out/render-cpu.txt"
fi

# The game starts from the folder of its sounds, with the audio device opened on SDL's disk driver.
mkdir -p "$build/data"
if [[ $parts == *" launch "* ]]; then
  (cd "$build/data" && underX "$build/bench/tiltshot_first_frame" "$launches" \
    env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null "$build/tiltshot" -window) | tee "$out/launch.txt"
fi
# Frame rate in windows up to 1920x1080, on a screen that holds them.
if [[ $parts == *" fps "* ]]; then
  screen=(-a -s "-screen 0 1920x1080x24 -noreset")
  underX "$root/tools/frame_rate.sh" "$build" "$out/frame-rate.txt"
fi
# -verify's speed on the golden replays (x_real_time: game time over re-simulation time), and the
# cost of recording: the firing game with and without -record, alternating run by run.
if [[ $parts == *" replays "* ]]; then
  "$build/bench/tiltshot_replay_bench" "${flags[@]}" | tee "$out/replays.txt"
  screen=(-a -s "-screen 0 1920x1080x24 -noreset")
  TILTSHOT_FPS_CASES="640x480 playing,640x480 recording" underX "$root/tools/frame_rate.sh" "$build" \
    "$out/recording-cost.txt"
fi
if [[ $parts == *" server "* ]]; then
  TILTSHOT_BUILD_DIR="$build" "$root/tools/bench-server.sh" "$out"
fi
echo "Results in $out"
