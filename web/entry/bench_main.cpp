// Scenes in the browser, one after another: each frame callback restores the scene and runs the game's
// whole frame, timed inside the callback; the page reads the results from Module.benchResults once
// Module.benchDone is set. The final screen stands over the same worlds as play, so each pair shows
// what the final screen's frame costs against a frame of play.
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/scenes.h"
#include "app/run_frame.h"
#include "app/startup.h"
#include "web/entry/drawing_size.h"
#include "web/entry/font.h"

static const int warmUpFrames = 60;
static const int timedFrames = 600;

struct BenchScene {
    const char* name;
    SceneShape shape;
    bool finalScreen;
};

static const BenchScene scenes[] = {
    {"busy scene (30 enemies, 200 bullets), playing", busyScene(), false},
    {"busy scene's world under the final screen (ten rows, a new best)", busyScene(), true},
    {"wave 1, playing", waveOneScene(), false},
    {"wave 1's world under the final screen (ten rows, a new best)", waveOneScene(), true},
};
static const int sceneCount = sizeof scenes / sizeof scenes[0];

EM_JS(void, reportBench, (const char* name, double median, double mean, double worst, double interval, int frames), {
    Module.benchResults = Module.benchResults || [];
    Module.benchResults.push({name: UTF8ToString(name), medianMs: median, meanMs: mean, worstMs: worst,
                              intervalMs: interval, frames: frames});
});

EM_JS(void, reportBenchDone, (), { Module.benchDone = true; });

// The game as it ends with the browser's table full: this game the best of ten, every text the final
// screen can show on it.
static void openFullFinalScreen() {
    game.keepScores = 1;
    game.lives = 0;
    game.score = 24150;
    ScoreTable& table = game.bestGames.table;
    table.count = scoreTableRows;
    for (int k = 0; k < table.count; k++) {
        table.rows[k].score = game.score - 1350 * k;
        table.rows[k].wave = game.highLevel + 9 - k;
        snprintf(table.rows[k].date, sizeof table.rows[k].date, "2026-11-%02d", 28 - 2 * k);
    }
    game.bestGames.rank = 0;
    game.bestGames.saved = true;
    game.leavePrompt = "Press any key or tap to play again";
    game.finalScreen = 1;
    game.finalScreenSince = game.lastTime;
}

static SavedScene saved;
static int sceneIndex = -1;
static int frame = 0;
static std::vector<double> callbackMs;
static double firstTimedAt = 0;  // milliseconds

// Builds the next scene over the started game's screen and font.
static void startScene(int index) {
    SDL_Surface* screen = game.screen;
    TTF_Font* font = game.font;
    buildScene(scenes[index].shape);
    game.screen = screen;
    game.font = font;
    if (scenes[index].finalScreen) openFullFinalScreen();
    saved.save();
    sceneIndex = index;
    frame = 0;
    callbackMs.clear();
}

// One frame callback: the saved scene, then the game's frame, timed.
static void benchFrame() {
    if (sceneIndex < 0) {
        if (!startGameOnceFontReady()) return;
        startScene(0);
    }
    saved.restore();
    driveClockOneStep();
    // At the size the page draws the game at.
    fitDrawingToPage();
    double start = emscripten_get_now();
    runFrame();
    double spent = emscripten_get_now() - start;
    if (++frame <= warmUpFrames) return;
    if (callbackMs.empty()) firstTimedAt = start;
    callbackMs.push_back(spent);
    if ((int)callbackMs.size() < timedFrames) return;
    double interval = (start - firstTimedAt) / (timedFrames - 1);
    std::vector<double> sorted = callbackMs;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0;
    for (double ms : sorted) sum += ms;
    reportBench(scenes[sceneIndex].name, sorted[sorted.size() / 2], sum / sorted.size(), sorted.back(), interval,
                timedFrames);
    if (sceneIndex + 1 < sceneCount) {
        startScene(sceneIndex + 1);
        return;
    }
    reportBenchDone();
    emscripten_cancel_main_loop();
}

int main() {
    registerGameFont();
    emscripten_set_main_loop(benchFrame, 0, 1);
    return 0;
}
