// The picture: renderFrame() at 640 by 480 in a real OpenGL window, next to a bare frame
// (both buffers cleared and swapped, nothing drawn) measured in the same run. Every timed
// frame ends with glFinish, so the software renderer's work is inside the timing.
#include <GL/gl.h>
#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "alloc_count.h"
#include "app/run_frame.h"
#include "game/frame_step.h"
#include "app/startup.h"
#include "display/gl_setup.h"
#include "display/hud.h"
#include "display/text.h"
#include "render/frame.h"
#include "display/shapes.h"
#include "render/world.h"
#include "scenes.h"
#include "timing.h"
#include "summary.h"

#include <cstring>
#include <ctime>

// Wall time by default: what a player sees. "--clock=cpu" times the calling thread's CPU use
// instead, which a shared, loaded machine disturbs far less; run it with LP_NUM_THREADS=0 so
// that the software renderer rasterises in that same thread.
static bool cpuClock = false;

static double nowSeconds() {
    timespec now;
    clock_gettime(cpuClock ? CLOCK_THREAD_CPUTIME_ID : CLOCK_MONOTONIC, &now);
    return now.tv_sec + now.tv_nsec * 1e-9;
}

static const int windowWidth = 640;   // pixels
static const int windowHeight = 480;  // pixels
static const int fontPoints = 48;

static SDL_Surface* screen = nullptr;
static TTF_Font* font = nullptr;
static SavedScene saved;

// Builds a scene and gives it the window and the font, as start-up would.
static void prepareScene(const SceneShape& shape) {
    buildScene(shape);
    game.screen = screen;
    game.font = font;
    saved.save();
    driveClockOneStep();
}

// Times one call per iteration, from the state of the saved scene, up to glFinish.
template <typename Frame>
static void timeFrames(benchmark::State& state, Frame frame) {
    long allocations = timeRestoredFrames(state, saved, nowSeconds, [&] {
        frame();
        glFinish();
    });
    state.counters["allocs/frame"] = (double)allocations / state.iterations();
}

// The limit: clear both buffers and swap, nothing drawn.
static void bareFrame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SDL_GL_SwapBuffers();
}

// The HUD's two numbers alone, placed and projected as the HUD places them.
static void hudText() {
    glDisable(GL_DEPTH_TEST);
    beginHudSpace();
    char buffer[hudTextBufferSize];
    drawHudNumber(buffer, game.level, -90, 85);
    drawHudNumber(buffer, game.score, 70, 85);
    endHudSpace();
}

static void BareFrame(benchmark::State& state) {
    prepareScene(waveOneScene());
    timeFrames(state, bareFrame);
}

static void RenderFrame(benchmark::State& state, SceneShape shape) {
    prepareScene(shape);
    timeFrames(state, renderFrame);
}
static void RenderFrame_waveOne(benchmark::State& state) { RenderFrame(state, waveOneScene()); }
static void RenderFrame_busy(benchmark::State& state) { RenderFrame(state, busyScene()); }
static void RenderFrame_worst(benchmark::State& state) { RenderFrame(state, worstScene()); }

// The whole loop: events, rules and picture.
static void RunFrame_busy(benchmark::State& state) {
    prepareScene(busyScene());
    timeFrames(state, runFrame);
}

// The parts of the busy frame, each drawn over a bare frame; the world is the rest.
static void HudOnly_busy(benchmark::State& state) {
    prepareScene(busyScene());
    timeFrames(state, [] {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawHud();
        SDL_GL_SwapBuffers();
    });
}
static void TextOnly_busy(benchmark::State& state) {
    prepareScene(busyScene());
    game.score = 123456;  // a score of some digits, as in play
    saved.save();
    timeFrames(state, [] {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        hudText();
        SDL_GL_SwapBuffers();
    });
}
static void SimulateOnly_busy(benchmark::State& state) {
    prepareScene(busyScene());
    timeFrames(state, simulateFrame);
}

// The world's pieces, one at a time, each drawn where renderFrame draws it (twice for all but
// the floor) between a clear and a swap; the bare frame is the rest.
enum Piece { FloorPiece, GridPiece, ShipPiece, BulletsPiece, EnemiesPiece };

static void wobble() {
    float phase = game.wobbleRate * game.lastTime;
    glRotatef((float)(game.wobbleAmplitude * sin((double)phase) + game.player.position[1]), 1, 0, 0);
    glRotatef((float)(game.wobbleAmplitude * cos((double)phase) + game.player.position[0]), 0, 1, 0);
}

static void drawPiece(Piece piece) {
    switch (piece) {
    case FloorPiece: drawFloor(); break;
    case GridPiece: drawGrid(); break;
    case ShipPiece: drawShip(); break;
    case BulletsPiece: drawBullets(); break;
    case EnemiesPiece: drawEnemies(); break;
    }
}

static void pieceFrame(Piece piece) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(game.cameraEye[0], game.cameraEye[1], game.cameraEye[2], game.cameraCenter[0], game.cameraCenter[1],
              game.cameraCenter[2], 0, 1, 0);
    glRotatef(game.tiltAboutX, 1, 0, 0);
    glRotatef(game.tiltAboutY, 0, 1, 0);
    if (piece == FloorPiece) {
        glTranslatef(0, 0, -game.floorDepth);
        drawFloor();
    } else {
        glPushMatrix();
        glTranslatef(0, 0, -2 * game.floorDepth);
        glScalef(1, 1, -1);
        wobble();
        drawPiece(piece);
        glPopMatrix();
        wobble();
        drawPiece(piece);
    }
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLineWidth(1);
    SDL_GL_SwapBuffers();
}

static void timePiece(benchmark::State& state, SceneShape shape, Piece piece) {
    prepareScene(shape);
    timeFrames(state, [piece] { pieceFrame(piece); });
}
#define PIECE(piece, scene)                                                                              \
    static void piece##_##scene(benchmark::State& state) { timePiece(state, scene##Scene(), piece##Piece); } \
    BENCHMARK(piece##_##scene)->UseManualTime()->Unit(benchmark::kMicrosecond)
PIECE(Floor, busy);
PIECE(Grid, busy);
PIECE(Ship, busy);
PIECE(Bullets, busy);
PIECE(Enemies, busy);
PIECE(Bullets, worst);
PIECE(Enemies, worst);

#define PICTURE(name) BENCHMARK(name)->UseManualTime()->Unit(benchmark::kMicrosecond)
PICTURE(BareFrame);
PICTURE(RenderFrame_waveOne);
PICTURE(RenderFrame_busy);
PICTURE(RenderFrame_worst);
PICTURE(RunFrame_busy);
PICTURE(SimulateOnly_busy);
PICTURE(HudOnly_busy);
PICTURE(TextOnly_busy);

// Opens the window the way start-up does, but windowed, with the game font.
static bool openWindow() {
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        fprintf(stderr, "Couldn't initialize SDL: %s\n", SDL_GetError());
        return false;
    }
    if (TTF_Init() < 0 || !(font = TTF_OpenFont(resolveFontPath(gameFontName), fontPoints))) {
        fprintf(stderr, "No game font: %s\n", SDL_GetError());
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    screen = SDL_SetVideoMode(windowWidth, windowHeight, 0, SDL_OPENGL);
    if (!screen) {
        fprintf(stderr, "Video mode set failed: %s\n", SDL_GetError());
        return false;
    }
    initOpenGL(windowWidth, windowHeight);
    printf("renderer: %s (%s)\n", (const char*)glGetString(GL_RENDERER), (const char*)glGetString(GL_VERSION));
    return true;
}

int main(int argc, char** argv) {
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--clock=cpu") != 0) continue;
        cpuClock = true;
        for (int j = i; j < argc; j++) argv[j] = argv[j + 1];
        argc--;
        break;
    }
    if (!openWindow()) return 1;
    printf("clock: %s\n", cpuClock ? "thread CPU time" : "wall time");
    int status = runWithSummary(argc, argv, "BareFrame");
    TTF_CloseFont(font);
    TTF_Quit();
    SDL_Quit();
    return status;
}
