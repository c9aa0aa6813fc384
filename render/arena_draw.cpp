// The arena grid and the checkered mirror floor; both flash when an upgrade is collected.
#include <GL/gl.h>
#include <cmath>

#include "core/game_state.h"
#include "render/world.h"

// The loops in drawFloor run from -6 up to but not including 6, and each square reaches one unit
// further, which makes 12 by 12 squares.
static const int floorHalfSquares = 6;  // the floor spans -6 to 6 whatever the arena's size

void drawGrid() {
    float n = (float)game.gridLines, s = game.arenaSize;
    if (game.upgradeFlash) {
        glLineWidth(3);
        glColor4f(1, 1, 1, 0.5f);
    } else {
        glLineWidth(2);
        glColor4f(0.4f, 0.7f, 0.1f, 0.5f);
    }
    float half = s * 0.5f;
    glBegin(GL_LINES);
    for (float i = 0; i <= n; i++) {
        // Both ends are included, so n gaps take n + 1 lines each way. With s = 4 and n = 8, c
        // runs -2, -1.5 and so on up to 2.
        float c = (float)(-s * 0.5 + (double)(i * s / n));
        glVertex3f(c, -half, 0);
        glVertex3f(c, half, 0);
        glVertex3f(-half, c, 0);
        glVertex3f(half, c, 0);
    }
    glEnd();
}

void drawFloor() {
    float even = 0, odd = 0.1f;
    if (game.upgradeFlash) even = 0.1f, odd = 0.3f;
    float sum = game.player.position[0] + game.player.position[1];
    // The floor turns more transparent as the ship's x + y moves away from 0: a sum of 0 gives
    // 0.8, a sum of 2 or -2 gives 0.4.
    float alpha = (float)(0.8 - 0.2 * fabs(sum));
    for (int i = -floorHalfSquares; i < floorHalfSquares; i++) {
        for (int j = -floorHalfSquares; j < floorHalfSquares; j++) {
            float g = ((i + j) % 2 == 0) ? even : odd;
            glColor4f(g, g, g, alpha);
            glBegin(GL_QUADS);
            glVertex3f((float)i, (float)j, 0);
            glVertex3f((float)(i + 1), (float)j, 0);
            glVertex3f((float)(i + 1), (float)(j + 1), 0);
            glVertex3f((float)i, (float)(j + 1), 0);
            glEnd();
        }
    }
}
