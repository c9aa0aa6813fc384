#include "scripted_player.h"

#include <cstdlib>

#include "core/clock.h"
#include "app/run_frame.h"
#include "game/frame_step.h"
#include "core/game_state.h"
#include "app/event_queue.h"
#include "app/game_end.h"
#include "input/events.h"
#include "invariants.h"
#include "sdl_events.h"

ScriptBytes::ScriptBytes(uint64_t seed) : state(seed * 2654435761u + 0x9E3779B97F4A7C15ull) {
    if (state == 0) state = 1;
}

ScriptBytes::ScriptBytes(const uint8_t* bytes, size_t length) : data(bytes), size(length) {}

bool ScriptBytes::next(uint8_t& out) {
    if (data) {
        if (position >= size) return false;
        out = data[position++];
        return true;
    }
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    out = (uint8_t)((state * 0x2545F4914F6CDD1Dull) >> 56);
    return true;
}

static Uint32 ticks = 0;

static Uint32 readScriptTicks() { return ticks; }

Uint32 scriptTicks() { return ticks; }

void startScriptedGame(unsigned seed) {
    SDL_Event drained;
    while (SDL_PollEvent(&drained)) {
    }
    // The services opened at start-up outlive the record, as they would across a real game.
    TTF_Font* font = game.font;
    SDL_Surface* screen = game.screen;
    SDL_Joystick* joystick = game.joystick;
    for (Mix_Chunk* chunk : game.soundChunks) Mix_FreeChunk(chunk);  // the ring owns them
    game = GameState();
    game.font = font;
    game.screen = screen;
    game.joystick = joystick;
    ticks = 0;
    setTickSource(readScriptTicks);
    seedChance(game, seed);
}

// Keys with a meaning to the game (Space and Escape aside), and near misses: e stops the fire, z does not.
static const SDLKey playKeys[] = {SDLK_UP, SDLK_DOWN, SDLK_LEFT, SDLK_RIGHT, SDLK_w, SDLK_a,
                                  SDLK_s,  SDLK_d,    SDLK_e,    SDLK_x,     SDLK_z};
static const int playKeyCount = sizeof playKeys / sizeof playKeys[0];
static const int symbolCount = 512;

// Queues an event as a device would; a full queue drops it, as SDL would.
static void pushEvent(SDL_Event event) { SDL_PushEvent(&event); }

// Any symbol the table can hold, except Escape, which would end the run.
static SDLKey anySymbol(uint8_t low, uint8_t high) {
    int sym = (low | high << 8) % symbolCount;
    if (sym == SDLK_ESCAPE) sym = SDLK_SPACE;
    return (SDLKey)sym;
}

// Decodes one event from the script and pushes it; false when the bytes ran out.
// Button presses are rare so that button 9, the pause, leaves the game running most of the time.
static bool pushScriptedEvent(ScriptBytes& script) {
    uint8_t kind, a, b;
    if (!script.next(kind) || !script.next(a) || !script.next(b)) return false;
    switch (kind % 16) {
    case 0: case 1: case 2: case 3: pushEvent(keyEvent(SDL_KEYDOWN, playKeys[a % playKeyCount])); break;
    case 4: case 5: case 6: pushEvent(keyEvent(SDL_KEYUP, playKeys[a % playKeyCount])); break;
    case 7: case 8: case 9: case 10: pushEvent(axisEvent(kind / 16 % 6, (Sint16)(a | b << 8))); break;
    case 11: pushEvent(buttonEvent(SDL_JOYBUTTONDOWN, a % 16)); break;
    case 12: pushEvent(buttonEvent(SDL_JOYBUTTONUP, a % 16)); break;
    case 13: pushEvent(keyEvent(SDL_KEYDOWN, anySymbol(a, b))); break;
    case 14: pushEvent(keyEvent(SDL_KEYUP, anySymbol(a, b))); break;
    default: break;
    }
    return true;
}

// Free enemy slots among those waves may use.
static int freeWaveSlots() {
    int free = 0;
    for (int i = 0; i < spawnSlotCount; i++)
        if (!game.enemies[i].active) free++;
    return free;
}

// True when the coming frame could start a wave that finds no free slot.
static bool waveCouldOverflow() {
    if (game.player.dying && (int)(game.level * 0.8) + 1 > spawnSlotCount) return true;
    return game.enemiesLeft == 0 && freeWaveSlots() < game.level + 1;
}

// Tops lives up through the real upgrade, so that no death can be the last.
static void keepLivesAboveOne() {
    const float strongest = 1.0f;
    while (game.lives < 2) game.applyUpgrade(ExtraLife, strongest);
}

FrameOutcome playScriptedFrame(ScriptBytes& script, bool draw) {
    uint8_t count, low, high;
    if (!script.next(count) || !script.next(low) || !script.next(high)) return FrameOutcome::ScriptEnded;
    for (int i = 0; i < count % 4; i++)
        if (!pushScriptedEvent(script)) return FrameOutcome::ScriptEnded;
    ticks += (low | high << 8) % (maxScriptStep + 1);
    keepLivesAboveOne();
    if (waveCouldOverflow()) return FrameOutcome::WouldEndProgram;
    if (draw) {
        runFrame();
    } else {
        handleEvents();
        if (!game.paused) simulateFrame();
        if (playStopped()) leavePlay(game.playEnd);
    }
    return FrameOutcome::Played;
}

ScriptedGameResult playScriptedGame(uint64_t seed, long frames, int drawEvery) {
    ScriptedGameResult result;
    ScriptBytes script(seed);
    InvariantTracker tracker;
    startScriptedGame((unsigned)seed);
    result.games = 1;
    int wasDying = 0;
    while (result.frames < frames) {
        bool draw = drawEvery > 0 && result.frames % drawEvery == 0;
        FrameOutcome outcome = playScriptedFrame(script, draw);
        if (outcome == FrameOutcome::WouldEndProgram) {
            // A new game, seeded from the script, takes over where this one would have ended.
            result.checksum = result.checksum * 31 + stateChecksum();
            uint8_t b;
            script.next(b);
            startScriptedGame((unsigned)(seed + result.games * 7919u + b));
            tracker = InvariantTracker();
            wasDying = 0;
            result.games++;
            continue;
        }
        result.frames++;
        if (game.player.dying && !wasDying) result.deaths++;
        wasDying = game.player.dying;
        if (game.highLevel > result.highestLevel) result.highestLevel = game.highLevel;
        std::string problem = checkInvariants(tracker);
        if (!problem.empty()) {
            result.violation = "frame " + std::to_string(result.frames) + ": " + problem;
            break;
        }
    }
    result.checksum = result.checksum * 31 + stateChecksum();
    return result;
}
