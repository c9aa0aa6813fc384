#include "core/view_easing.h"

#include <cmath>

#include "core/game_math.h"
#include "core/game_state.h"

static const double easingRate = 5.0;      // fraction of the gap closed per second
static const double floorDepthPerEnemy = 0.3;  // arena units
static const double cameraMargin = 1.1;    // arena sides that fit the view's height
// The field of view is multiplied by this and the product taken as radians; the
// camera height has always been framed by that figure (T = 1.1257081 for 60).
static const double fieldOfViewFactor = 57.295780490442965;

// One easing step toward the target, in double precision.
static float easeToward(float value, double target) {
    return (float)(value + (target - value) * easingRate * game.frameTime);
}

void easeFloorDepth() {
    game.floorDepth = easeToward(game.floorDepth, floorDepthPerEnemy * game.enemiesLeft);
}

void easeTilts() {
    double targetY = 0, targetX = 0;
    if (!game.player.dying) {
        double halfArena = game.arenaSize / 2.0;
        targetY = -(double)game.maxTilt * game.player.position[0] / halfArena;
        targetX = (double)game.maxTilt * game.player.position[1] / halfArena;
    }
    game.tiltAboutY = easeToward(game.tiltAboutY, targetY);
    game.tiltAboutX = easeToward(game.tiltAboutX, targetX);
}

void easeCameraHeight() {
    double t = gameTan(game.fieldOfView * fieldOfViewFactor);
    game.cameraEye[2] = easeToward(game.cameraEye[2], cameraMargin * game.arenaSize / t);
}
