#include "render/frame.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <cmath>

#include "core/game_state.h"
#include "display/final_screen.h"
#include "display/hud.h"
#include "render/world.h"

// The slow wobble of the world; the ship's coordinates shift its angles a little. The calm view
// has none.
static void applyWobble() {
    if (game.calmView) return;
    float phase = game.wobbleRate * game.lastTime;
    float ax = (float)(game.wobbleAmplitude * sin((double)phase) + game.player.position[1]);
    float ay = (float)(game.wobbleAmplitude * cos((double)phase) + game.player.position[0]);
    glRotatef(ax, 1, 0, 0);
    glRotatef(ay, 0, 1, 0);
}

void renderFrame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(game.cameraEye[0], game.cameraEye[1], game.cameraEye[2], game.cameraCenter[0], game.cameraCenter[1],
              game.cameraCenter[2], 0, 1, 0);
    glPushMatrix();
    // The calm view leaves the world level; the rules ease the tilts all the same.
    if (!game.calmView) {
        glRotatef(game.tiltAboutX, 1, 0, 0);
        glRotatef(game.tiltAboutY, 0, 1, 0);
    }

    // The reflection: everything mirrored through the floor plane, wobbling with the arena.
    glPushMatrix();
    glTranslatef(0, 0, -2 * game.floorDepth);
    glScalef(1, 1, -1);
    applyWobble();
    drawShip();
    drawBullets();
    drawEnemies();
    drawGrid();
    glPopMatrix();

    glPushMatrix();
    glTranslatef(0, 0, -game.floorDepth);
    drawFloor();
    glPopMatrix();

    glPushMatrix();
    applyWobble();
    drawGrid();
    drawShip();
    drawBullets();
    drawEnemies();
    glPopMatrix();

    glPopMatrix();
    drawHud();
    if (game.finalScreen) drawFinalScreen();
    SDL_GL_SwapBuffers();
}
