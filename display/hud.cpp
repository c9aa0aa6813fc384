/*
 * Draws gauges, spare lives and two numbers flat over the picture, reading the game state without
 * changing it. drawHud turns depth testing off and leaves it off, then does its drawing between
 * beginHudSpace and endHudSpace, a pair the final screen also uses.
 */
#include "display/hud.h"

#include <GL/gl.h>
#include <cstdio>

#include "core/game_state.h"
#include "display/text.h"
#include "display/shapes.h"

static const double barBase = -95;      // HUD units; every gauge stands on this line
static const float levelAnchor[2] = {-90, 85};  // HUD units: lower-left corner of the wave number
static const float scoreAnchor[2] = {70, 85};   // HUD units: lower-left corner of the score

// A gauge from the base line up to top; a top below the base winds clockwise and is culled.
static void drawBar(float left, float right, float top) {
    glBegin(GL_QUADS);
    glVertex3f(right, (float)barBase, 0);
    glVertex3f(right, top, 0);
    glVertex3f(left, top, 0);
    glVertex3f(left, (float)barBase, 0);
    glEnd();
}

void beginHudSpace() {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-100, 100, -100, 100, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

// The first pop relies on GL_MODELVIEW still being current, as beginHudSpace left it.
void endHudSpace() {
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
}

void drawHudNumber(char* buffer, int value, float x, float y) {
    glColor4f(0.9f, 0.9f, 0.1f, 0.7f);
    glPushMatrix();
    glTranslatef(x, y, 0);
    scaleUniform(0.5f);
    // The size is assumed, not passed, so the caller's buffer must hold hudTextBufferSize
    // characters.
    snprintf(buffer, hudTextBufferSize, "%d", value);
    drawText(buffer);
    glPopMatrix();
}

void drawHud() {
    const GameState::Player& p = game.player;
    glDisable(GL_DEPTH_TEST);
    beginHudSpace();

    glColor4f(0.7f, 0.3f, 0.7f, 0.7f);
    drawBar(97.2f, 99, (float)(2.0 * p.energy + barBase));

    glColor4f(0.3f, 0.3f, 0.7f, 0.7f);
    glLineWidth(1);
    float outlineTop = (float)(2.0 * p.maxEnergy - 95.2);
    glBegin(GL_LINE_LOOP);
    glVertex3f(97, -95.2f, 0);
    glVertex3f(97, outlineTop, 0);
    glVertex3f(99.2f, outlineTop, 0);
    glVertex3f(99.2f, -95.2f, 0);
    glEnd();

    glColor4f(0, 0.9f, 0, 0.7f);
    // Shorter intervals give a taller bar: 0.1 s puts the top at -85.
    drawBar(94, 96, (float)(1.0 / p.fireInterval + barBase));

    glColor4f(0.9f, 0.9f, 0.9f, 0.7f);
    // A ram can take the shield below zero: -0.5 gives a top of -97, under the base, so nothing
    // shows.
    drawBar(91, 93, (float)(4.0 * p.shield + barBase));

    glColor4f(0.1f, 0.4f, 1.0f, 0.7f);
    glPushMatrix();
    glTranslatef(-95, -95, 0);
    scaleUniform(3);
    // The ship in play is not counted: 3 lives draw two discs, 1 or 0 none.
    for (int drawn = 0; drawn < game.lives - 1; drawn++) {
        drawDisc();
        // Scaled by 3, this step is 7.5 HUD units, leaving 1.5 between discs of radius 3.
        glTranslatef(2.5f, 0, 0);
    }
    glPopMatrix();

    char buffer[hudTextBufferSize];
    drawHudNumber(buffer, game.level, levelAnchor[0], levelAnchor[1]);
    drawHudNumber(buffer, game.score, scoreAnchor[0], scoreAnchor[1]);
    endHudSpace();
}
