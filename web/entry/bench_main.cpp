// The busy scene (30 enemies, 200 bullets) in the browser: each frame callback restores it and runs
// the game's whole frame, timed inside the callback; the page reads the results from Module.benchResult.
#include <emscripten.h>

#include <algorithm>
#include <vector>

#include "bench/scenes.h"
#include "core/frame_loop.h"
#include "app/startup.h"
#include "web/entry/font.h"

static const int warmUpFrames = 60;
static const int timedFrames = 600;

EM_JS(void, reportBench, (double median, double mean, double worst, double interval, int frames), {
    Module.benchResult = {medianMs: median, meanMs: mean, worstMs: worst, intervalMs: interval, frames: frames};
});

static SavedScene saved;
static std::vector<double> callbackMs;
static double firstTimedAt = 0;  // milliseconds

// One frame callback: the saved busy scene, then the game's frame, timed.
static void benchFrame() {
    static bool started = false;
    if (!started) {
        if (!startGameOnceFontReady()) return;
        SDL_Surface* screen = game.screen;
        TTF_Font* font = game.font;
        buildScene(busyScene());
        game.screen = screen;
        game.font = font;
        saved.save();
        started = true;
    }
    saved.restore();
    driveClockOneStep();
    double start = emscripten_get_now();
    runFrame();
    double spent = emscripten_get_now() - start;
    static int frame = 0;
    if (++frame <= warmUpFrames) return;
    if (callbackMs.empty()) firstTimedAt = start;
    callbackMs.push_back(spent);
    if ((int)callbackMs.size() < timedFrames) return;
    double interval = (start - firstTimedAt) / (timedFrames - 1);
    std::vector<double> sorted = callbackMs;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0;
    for (double ms : sorted) sum += ms;
    reportBench(sorted[sorted.size() / 2], sum / sorted.size(), sorted.back(), interval, timedFrames);
    emscripten_cancel_main_loop();
}

int main() {
    registerGameFont();
    emscripten_set_main_loop(benchFrame, 0, 1);
    return 0;
}
