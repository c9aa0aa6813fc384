#include "display/shapes.h"

#include <GL/gl.h>
#include <cmath>

static const double discStep = 0.26179938333333336;   // pi / 12
static const double discLimit = 6.2831852;            // 2 pi
static const double ringStep = 0.13089969166666668;   // pi / 24
static const double ringLimit = 6.2931852;            // 2 pi + 0.01, so the strip closes
static const float discRimHeight = 0.01f;
static const double ringInnerRadius = 0.7;
static const float ringStackStep = 0.2f;  // height between stacked rings, in ring radii

void scaleUniform(float factor) { glScalef(factor, factor, factor); }

void drawDisc() {
    glBegin(GL_TRIANGLE_FAN);
    glVertex3f(0, 0, 0);
    // A float angle stepped in double and rounded back: exactly 25 rim vertices, the last closing the fan.
    for (float a = 0; a <= discLimit; a = (float)(a + discStep))
        glVertex3f((float)cos((double)a), (float)sin((double)a), discRimHeight);
    glEnd();
}

void drawRing(float red, float green, float blue, float alpha) {
    glBegin(GL_TRIANGLE_STRIP);
    for (float a = 0; a <= ringLimit; a = (float)(a + ringStep)) {
        glColor4f(0, 0, 0, 0);
        glVertex3f((float)(ringInnerRadius * cos((double)a)), (float)(ringInnerRadius * sin((double)a)), 0);
        glColor4f(red, green, blue, alpha);
        glVertex3f((float)cos((double)a), (float)sin((double)a), 0);
    }
    glEnd();
}

void drawRingStack(float red, float green, float blue, float alpha) {
    glPushMatrix();
    drawRing(red, green, blue, alpha);
    glTranslatef(0, 0, ringStackStep);
    drawRing(red, green, blue, alpha);
    scaleUniform(0.8f);
    glTranslatef(0, 0, ringStackStep);
    drawRing(red, green, blue, alpha);
    glPopMatrix();
}
