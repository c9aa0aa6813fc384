// Immediate-mode drawing and GLU, made to behave under the browser's GL emulation as under Mesa.
#include <GL/gl.h>
#include <cmath>

#include "web/platform.h"

#undef gluLookAt
#undef glBegin
#undef glEnd
#undef glColor4f
#undef glColor4fv
#undef glVertex3f
#undef glShadeModel

static GLfloat currentColour[4] = {1, 1, 1, 1};
static bool drawing = false;  // between glBegin and glEnd

extern "C" void webBegin(GLenum mode) {
    // Same vertex order, same triangles: the fan and strip WebGL has.
    if (mode == GL_POLYGON) mode = GL_TRIANGLE_FAN;
    if (mode == GL_QUAD_STRIP) mode = GL_TRIANGLE_STRIP;
    drawing = true;
    glBegin(mode);
}

extern "C" void webEnd(void) {
    drawing = false;
    glEnd();
    // A colour given after the last vertex stays current, as in GL.
    glColor4f(currentColour[0], currentColour[1], currentColour[2], currentColour[3]);
}

extern "C" void webColor4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
    currentColour[0] = red;
    currentColour[1] = green;
    currentColour[2] = blue;
    currentColour[3] = alpha;
    if (!drawing) glColor4f(red, green, blue, alpha);
}

extern "C" void webColor4fv(const GLfloat* colour) { webColor4f(colour[0], colour[1], colour[2], colour[3]); }

extern "C" void webVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    // The emulation mixes up colours given for some vertices only: give one to each.
    glColor4f(currentColour[0], currentColour[1], currentColour[2], currentColour[3]);
    glVertex3f(x, y, z);
}

extern "C" void webShadeModel(GLenum) {}

// Normalises a 3-vector in place.
static void normalise(double v[3]) {
    double length = sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length == 0) return;
    for (int i = 0; i < 3; i++) v[i] /= length;
}

// a x b into out.
static void cross(const double a[3], const double b[3], double out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// The same matrix as Mesa's GLU builds.
extern "C" void webLookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centerX, GLdouble centerY,
                          GLdouble centerZ, GLdouble upX, GLdouble upY, GLdouble upZ) {
    double forward[3] = {centerX - eyeX, centerY - eyeY, centerZ - eyeZ};
    double up[3] = {upX, upY, upZ};
    double side[3];
    normalise(forward);
    cross(forward, up, side);
    normalise(side);
    cross(side, forward, up);
    GLfloat m[16] = {
        (GLfloat)side[0], (GLfloat)up[0], (GLfloat)-forward[0], 0,
        (GLfloat)side[1], (GLfloat)up[1], (GLfloat)-forward[1], 0,
        (GLfloat)side[2], (GLfloat)up[2], (GLfloat)-forward[2], 0,
        0, 0, 0, 1,
    };
    glMultMatrixf(m);
    glTranslatef((GLfloat)-eyeX, (GLfloat)-eyeY, (GLfloat)-eyeZ);
}
