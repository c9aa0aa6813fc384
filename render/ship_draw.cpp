// The player's ship, or the burst of rings while it is a wreck.
#include <GL/gl.h>
#include <cmath>

#include "core/game_state.h"
#include "display/shapes.h"
#include "render/world.h"

static const float burstGrowth = 4.0f; // burst radii per second

// Three red and three orange rings growing from the wreck and fading as they grow.
static void drawBurst(const GameState::Player& p) {
    glPushMatrix();
    float elapsed = game.lastTime - p.deathTime;
    float s = (float)(0.5 * p.radius + burstGrowth * (double)elapsed);
    float fade = (float)(1.0 - s);
    scaleUniform(s);
    drawRingStack(1, 0, 0, fade);
    glScalef(0.7f, 0.7f, 1);
    drawRingStack(1, 0.8f, 0, fade);
    glPopMatrix();
}

// Hull, dark inner disc, raised top, the shield while it holds, and the aim line.
static void drawLiveShip(const GameState::Player& p) {
    glPointSize(10);
    glColor4f(0.5f, 0.9f, 1, 1);
    scaleUniform(p.radius);
    drawDisc();
    glColor4f(0, 0, 0, 0.7f);
    scaleUniform(0.9f);
    glTranslatef(0, 0, 0.01f);
    drawDisc();
    glTranslatef(0, 0, 0.5f);
    glColor4f(0.1f, 0.4f, 1, 1);
    drawDisc();
    if (p.shield > 0) {
        scaleUniform(1.5f);
        glColor4f(1, 1, 1, 0.5f);
        drawDisc();
    }
    // The aim line takes the line width in force: the grid's in the direct pass.
    glTranslatef(0, 0, 0.01f);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_LINES);
    glVertex3f(0, 0, 0);
    glVertex3f((float)cos((double)p.aimAngle), (float)sin((double)p.aimAngle), 0);
    glEnd();
}

void drawShip() {
    const GameState::Player& p = game.player;
    glEnable(GL_DEPTH_TEST);
    glPushMatrix();
    glTranslatef(p.position[0], p.position[1], p.position[2]);
    if (p.dying)
        drawBurst(p);
    else
        drawLiveShip(p);
    glPopMatrix();
}
