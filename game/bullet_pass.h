// Moving the bullets and hitting what lies in their path.
#pragma once

#include "core/game_state.h"

// Moves every bullet, retires those far off the arena and runs the hit test.
void moveBullets();

// Swept hit test: true when the bullet touched the slot anywhere along this frame's path.
bool bulletHitsSlot(const GameState::Bullet& bullet, const GameState::Enemy& slot, float frameTime);
