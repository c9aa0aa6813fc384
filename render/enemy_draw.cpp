// Enemies, upgrade items and the blue rings of an explosion.
#include <GL/gl.h>

#include "core/game_state.h"
#include "display/shapes.h"
#include "render/world.h"

static const float baseHeight = 0.01f;  // enemies stand a little above the arena plane
static const float explosionGrowth = 4.0f;  // radii per second

// Rim, dark inner disc and top; the top grey for an enemy, in the kind colour for an item.
static void drawBody(const GameState::Enemy& e) {
    glPushMatrix();
    glTranslatef(e.position[0], e.position[1], baseHeight);
    scaleUniform(e.radius);
    glColor4f(0.6f, 0.6f, 0.4f, 1);
    drawDisc();
    scaleUniform(0.9f);
    glTranslatef(0, 0, 0.01f);
    glColor4f(0, 0, 0, 0.7f);
    drawDisc();
    glTranslatef(0, 0, 0.5f);
    if (e.isUpgrade)
        glColor4fv(game.kindColour[e.upgradeKind]);
    else
        glColor4f(0.3f, 0.3f, 0.3f, 1);
    drawDisc();
    glPopMatrix();
}

// Three blue rings growing from half the radius and fading as they grow.
static void drawExplosion(const GameState::Enemy& e) {
    glPushMatrix();
    glTranslatef(e.position[0], e.position[1], baseHeight);
    float elapsed = game.lastTime - e.explodeTime;
    float s = (float)(0.5 * e.radius + explosionGrowth * (double)elapsed);
    float fade = (float)(1.0 - s);
    scaleUniform(s);
    drawRingStack(0.4f, 0.4f, 1, fade);
    glPopMatrix();
}

void drawEnemies() {
    glEnable(GL_DEPTH_TEST);
    for (int i = 0; i < spawnSlotCount; i++) {
        const GameState::Enemy& e = game.enemies[i];
        // An enemy just turned into an item is active and exploding: it shows as the item.
        if (e.active)
            drawBody(e);
        else if (e.exploding)
            drawExplosion(e);
    }
}
