// The energy gun: the firing gate, the volley and the energy regain.
#include <cmath>

#include "core/rule_events.h"
#include "core/game_math.h"
#include "core/game_state.h"

static const double volleyWidth = 0.15;        // arena units across the aim, shared by the row
static const double quarterTurn = 1.5707963;   // radians

// Fires when the gun may and then lets energy flow back up to the cap.
void GameState::updateWeapon() {
    float now = lastTime;
    if (player.firing == 1 && player.energy > 0 && now - player.lastShotTime > player.fireInterval) {
        fireVolley();
        player.lastShotTime = now;
    }
    player.energy = player.energy + frameTime * player.energyRegen;
    if (player.energy > player.maxEnergy) player.energy = player.maxEnergy;
}

// Puts one row of bullets into the ring, side by side across the aim.
void GameState::fireVolley() {
    int n = player.bulletCount;
    player.energy = player.energy - n;
    float a = player.aimAngle;
    // Spacing to the left of the aim, so bullet 0 flies on the left of the row.
    float spacing[2] = {(float)(volleyWidth / n * gameCos(a + quarterTurn)),
                        (float)(volleyWidth / n * gameSin(a + quarterTurn))};
    for (int i = 0; i < n; i++) {
        Bullet& b = bullets[bulletIndex];
        b.active = 1;
        b.speed = player.bulletSpeed;
        b.velocity[0] = (float)(b.speed * gameCos((double)a));
        b.velocity[1] = (float)(b.speed * gameSin((double)a));
        for (int axis = 0; axis < 2; axis++)
            b.position[axis] = (float)(player.position[axis] + 0.5 * (n - 1) * spacing[axis] - i * (double)spacing[axis]);
        bulletIndex = (bulletIndex + 1) % bulletPoolSize;
    }
    cueSound("fire.wav");
}
