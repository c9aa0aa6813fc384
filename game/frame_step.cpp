/*
 * Advances the shared game state by one frame, checking between steps whether play has stopped.
 */
#include "game/frame_step.h"

#include "core/game_state.h"
#include "core/view_easing.h"
#include "game/bullet_pass.h"
#include "game/death.h"
#include "game/enemy_pass.h"
#include "game/ship.h"

void simulateFrame() {
    if (playStopped()) return;
    game.upgradeFlash = 0;
    game.updateFrameClock();
    easeFloorDepth();
    game.updateWeapon();
    checkRespawn();
    if (playStopped()) return;
    easeTilts();
    easeCameraHeight();
    aimShipByStick();
    moveShip();
    if (game.enemiesLeft == 0) game.startNextWave();
    // startNextWave ends play itself when it finds no free enemy slot.
    if (playStopped()) return;
    moveBullets();
    moveEnemies();
}
