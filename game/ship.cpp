#include "game/ship.h"

#include <cmath>

#include "core/game_math.h"
#include "core/game_state.h"

static const double halfTurn = 3.1415926;

void aimShipByStick() {
    GameState::Player& p = game.player;
    if (!game.aimByStick) return;
    if (p.aimStick[0] == 0 && p.aimStick[1] == 0) return;
    float a = p.aimStick[0], b = p.aimStick[1];
    // atan of the single-precision quotient; b = 0 gives +-inf, hence +-pi/2.
    float angle = (float)gameAtan((double)(a / b));
    if (b >= 0) angle = (float)(angle + halfTurn);
    p.aimAngle = angle;
}

void moveShip() {
    GameState::Player& p = game.player;
    float half = game.arenaSize * 0.5f;
    for (int axis = 0; axis < 2; axis++) {
        p.position[axis] = p.position[axis] + p.velocity[axis] * game.frameTime;
        if (p.dying) continue;  // the wreck drifts on, even past the walls
        if (p.position[axis] > half) p.position[axis] = half;
        if (p.position[axis] < -half) p.position[axis] = -half;
    }
}
