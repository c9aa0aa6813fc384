/*
 * Puts culling, blending and the viewport into the current GL context, then multiplies a
 * perspective built from game.fieldOfView onto the projection matrix, which is still the current
 * matrix on return.
 */
#include "display/gl_setup.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "core/game_state.h"

static const double nearPlane = 0.02;  // world units
static const double farPlane = 1024;   // world units

void initOpenGL(int width, int height) {
    // Cast before dividing: 800 by 600 gives 1.33, where integers would give 1.
    float aspect = (float)width / (float)height;
    glShadeModel(GL_SMOOTH);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glEnable(GL_CULL_FACE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    // Transparency comes from blending alone: the alpha test passes everything.
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_ALWAYS, 0.5f);
    glDisable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 0);
    glEnable(GL_POINT_SMOOTH);
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(game.fieldOfView, aspect, nearPlane, farPlane);
}
