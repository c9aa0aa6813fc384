/*
 * Advances the unpaused game by one step, in a fixed order.
 */
#include "core/frame_loop.h"

#include "core/game_state.h"
#include "core/view_easing.h"
#include "game/bullet_pass.h"
#include "game/death.h"
#include "game/enemy_pass.h"
#include "game/ship.h"

void simulateFrame() {
    game.upgradeFlash = 0;
    game.updateFrameClock();
    easeFloorDepth();
    game.updateWeapon();
    checkRespawn();
    easeTilts();
    easeCameraHeight();
    aimShipByStick();
    moveShip();
    // Tested before the passes below, so a count they bring to zero is seen next frame.
    if (game.enemiesLeft == 0) game.startNextWave();
    moveBullets();
    moveEnemies();
}
