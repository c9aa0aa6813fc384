/*
 * Calls initOpenGL and reads the resulting state back from GL, once for the fixture's own window
 * and once for a 16:9 one. Both tests end in expectProjection, which compares the projection left
 * behind with one that GLU builds on the spot.
 */
#include "display/gl_setup.h"

#include <GL/glu.h>

#include "gl_fixture.h"

class GlSetupTest : public GlTest {};

// Needs GL_PROJECTION as the current matrix mode: in another mode both reads would return the same
// untouched matrix and the comparison would prove nothing.
static void expectProjection(float aspect) {
    GLdouble actual[16], expected[16];
    glGetDoublev(GL_PROJECTION_MATRIX, actual);
    // The push saves the projection under test, so the pop restores it after the expected one is
    // built.
    glPushMatrix();
    glLoadIdentity();
    gluPerspective(60, aspect, 0.02, 1024);
    glGetDoublev(GL_PROJECTION_MATRIX, expected);
    glPopMatrix();
    for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(actual[i], expected[i]) << "element " << i << " aspect " << aspect;
}

TEST_F(GlSetupTest, LeavesTheFixedStateAndTheProjectionCurrent) {
    initOpenGL(glTestWidth, glTestHeight);

    GLint mode = 0, blendSource = 0, blendDest = 0, alphaFunc = 0, frontFace = 0, cullFace = 0, shade = 0;
    GLint viewport[4];
    GLfloat clear[4], alphaReference = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glGetIntegerv(GL_BLEND_SRC, &blendSource);
    glGetIntegerv(GL_BLEND_DST, &blendDest);
    glGetIntegerv(GL_ALPHA_TEST_FUNC, &alphaFunc);
    glGetIntegerv(GL_FRONT_FACE, &frontFace);
    glGetIntegerv(GL_CULL_FACE_MODE, &cullFace);
    glGetIntegerv(GL_SHADE_MODEL, &shade);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glGetFloatv(GL_ALPHA_TEST_REF, &alphaReference);

    EXPECT_EQ(mode, GL_PROJECTION);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_TRUE(glIsEnabled(GL_POINT_SMOOTH));
    EXPECT_EQ(blendSource, GL_SRC_ALPHA);
    EXPECT_EQ(blendDest, GL_ONE_MINUS_SRC_ALPHA);
    // GL_ALWAYS passes every fragment, so the reference value of 0.5 rejects nothing while this
    // function is set.
    EXPECT_EQ(alphaFunc, GL_ALWAYS);
    EXPECT_FLOAT_EQ(alphaReference, 0.5f);
    EXPECT_EQ(frontFace, GL_CCW);
    EXPECT_EQ(cullFace, GL_BACK);
    EXPECT_EQ(shade, GL_SMOOTH);
    EXPECT_EQ(viewport[0], 0);
    EXPECT_EQ(viewport[1], 0);
    EXPECT_EQ(viewport[2], glTestWidth);
    EXPECT_EQ(viewport[3], glTestHeight);
    for (float channel : clear) EXPECT_EQ(channel, 0);
    expectProjection(1.3333334f);
}

TEST_F(GlSetupTest, WideScreenKeepsTheVerticalFieldOfView) {
    initOpenGL(1280, 720);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 1280);
    EXPECT_EQ(viewport[3], 720);
    // 1280 / 720. Element 5 stays at cot(30°), about 1.732, while element 0, that value over the
    // aspect, drops from 1.299 at 4:3 to 0.974.
    expectProjection(1.7777778f);
    // Reset for the window the fixture really has.
    initOpenGL(glTestWidth, glTestHeight);
}
