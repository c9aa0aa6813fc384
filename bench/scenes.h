// Hand-built game states for the benchmarks, and a clock that gives every frame the same step.
#pragma once

#include <SDL.h>

#include "core/game_state.h"

// What a scene puts on the arena; slots are filled from 0 upwards.
struct SceneShape {
    int enemies = 1;     // live enemies, at most spawnSlotCount
    int bullets = 0;     // bullets in flight, none of which hits anything this frame
    int explosions = 0;  // slots destroyed 0.05 s ago
    int items = 0;       // upgrade items lying on the arena
    int firing = 0;      // the ship holds fire and the gun is ready: one volley this frame
};

const Uint32 sceneStartTicks = 10000;  // milliseconds on the clock when a scene was saved
const Uint32 frameStepTicks = 16;      // milliseconds: one frame of a 60 Hz loop

// The named scenes every benchmark shares.
SceneShape waveOneScene();
SceneShape busyScene();
SceneShape worstScene();

// Builds the scene into the global game, as it stands in play right after a clock update.
void buildScene(const SceneShape& shape, unsigned seed = 7);

// Points the game's clock at a fixed tick one frame step after the saved scene's time.
void driveClockOneStep();

// The game state a benchmark restores before every iteration.
struct SavedScene {
    GameState state;
    void save() { state = game; }
    void restore() const { game = state; }
};
