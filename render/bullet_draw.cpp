// Bullets: a green head fading to yellow, and a cyan streak one frame's flight long.
#include <GL/gl.h>
#include <cmath>

#include "core/game_state.h"
#include "render/world.h"

static const double radiansToDegrees = 57.295780490442965;
static const float bulletHeight = 0.05f;  // above the tops of ship and enemies

// One bullet: head and streak turned along its flight, 0.05 above the arena plane.
static void drawBullet(const GameState::Bullet& b) {
    glPushMatrix();
    // The quotient in single precision, the arctangent in double; vx = 0 gives an infinite quotient, so +-90.
    float quotient = b.velocity[1] / b.velocity[0];
    float angle = (float)(atan((double)quotient) * radiansToDegrees);
    if (b.velocity[0] < 0) angle = (float)(angle + 180.0);
    glTranslatef(b.position[0], b.position[1], bulletHeight);
    glRotatef(angle, 0, 0, 1);
    float streak = game.frameTime * b.speed;
    glBegin(GL_TRIANGLES);
    glColor4f(0, 1, 0, 1);
    glVertex3f(0, 0, 0);
    glColor4f(1, 1, 0, 0);
    glVertex3f(0.1f, -0.03f, 0);
    glVertex3f(0.1f, 0.03f, 0);
    glColor4f(0, 1, 1, 1);
    glVertex3f(0, 0, 0);
    glColor4f(0, 1, 1, 0.3f);
    glVertex3f(streak, -0.015f, 0);
    glVertex3f(streak, 0.015f, 0);
    glEnd();
    glPopMatrix();
}

void drawBullets() {
    for (const GameState::Bullet& b : game.bullets)
        if (b.active) drawBullet(b);
}
