/*
 * Draws the disc and the ring and judges them by what comes out: pixels read back at chosen radii
 * and angles, and the number of triangles that survive culling. The fixture sets a view from above
 * before a test body runs, at() turns an arena point into a pixel, and trianglesDrawn() runs a
 * drawing in GL feedback mode, which reports triangles without painting them. The tests that
 * mirror the world load the identity matrix again before they read pixels.
 */
#include "display/shapes.h"

#include <cmath>
#include <vector>

#include "gl_fixture.h"

static const double pi = 3.14159265358979323846;

// Shapes drawn at the origin with scale 0.5, seen from straight above.
class ShapesTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        topView(1.0f);
    }

    // The pixel under the arena point at this distance from the origin and this angle in degrees.
    Pixel at(double radius, double degrees) {
        double x, y;
        projectPoint(radius * cos(degrees * pi / 180), radius * sin(degrees * pi / 180), 0, &x, &y);
        return readPixel(x, y);
    }

    // Number of triangles that reach the screen for a drawing, counted through GL feedback.
    int trianglesDrawn(void (*draw)()) {
        // A triangle takes 11 floats: the token, the vertex count and three corners of x, y, z.
        // The ring's 96 triangles need 1,056, well within 8,192.
        std::vector<GLfloat> buffer(8192);
        // GL requires the buffer to be set before feedback mode is entered.
        glFeedbackBuffer((GLsizei)buffer.size(), GL_3D, buffer.data());
        glRenderMode(GL_FEEDBACK);
        draw();
        // Going back to render mode returns how many floats were written.
        int size = glRenderMode(GL_RENDER);
        int triangles = 0;
        for (int i = 0; i < size;) {
            GLfloat token = buffer[i++];
            if (token == GL_POLYGON_TOKEN) {
                int vertices = (int)buffer[i++];
                // A triangle cut by the edge of the view could come back with another vertex
                // count, so the shapes must lie wholly in view.
                EXPECT_EQ(vertices, 3);
                triangles++;
                i += vertices * 3;
            } else {
                ADD_FAILURE() << "unexpected feedback token " << token;
                break;
            }
        }
        return triangles;
    }
};

TEST_F(ShapesTest, DiscFillsItsRadiusInTheCurrentColourAllTheWayRound) {
    GLfloat before[16], after[16];
    glColor4f(1, 0, 0, 1);
    glPushMatrix();
    scaleUniform(0.5f);
    glGetFloatv(GL_MODELVIEW_MATRIX, before);
    drawDisc();
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    glPopMatrix();
    for (int i = 0; i < 16; i++) EXPECT_EQ(before[i], after[i]);

    EXPECT_TRUE(colourNear(at(0, 0), 1, 0, 0));
    // Every step of the rim, the angle 0 where the fan closes included.
    for (double degrees = -3; degrees < 360; degrees += 7.5) {
        // A regular 24-sided polygon of radius 0.5 still reaches 0.5 * cos(7.5 degrees), about
        // 0.496, at the middle of a side, so 0.45 allows for flat edges.
        EXPECT_TRUE(colourNear(at(0.45, degrees), 1, 0, 0)) << degrees << " degrees inside";
        EXPECT_TRUE(isBlack(at(0.53, degrees))) << degrees << " degrees outside";
    }
}

TEST_F(ShapesTest, RingGlowsOutwardAndLeavesItsInsideEmpty) {
    // Over a blue disc larger than the ring, the ring's hole and its transparent inner edge leave the blue alone.
    glColor4f(0, 0, 1, 1);
    glPushMatrix();
    scaleUniform(0.6f);
    drawDisc();
    glPopMatrix();
    glPushMatrix();
    scaleUniform(0.5f);
    drawRing(0, 1, 0, 1);
    glPopMatrix();

    GLfloat colour[4];
    // The ring must leave its own colour at full alpha as the current one, since later drawing
    // inherits it.
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[0], 0);
    EXPECT_EQ(colour[1], 1);
    EXPECT_EQ(colour[2], 0);
    EXPECT_EQ(colour[3], 1);

    for (double degrees = -2; degrees < 360; degrees += 11.25) {
        EXPECT_TRUE(colourNear(at(0.2, degrees), 0, 0, 1)) << degrees << " degrees, radius 0.4 of the ring";
        EXPECT_TRUE(colourNear(at(0.33, degrees), 0, 0, 1)) << degrees << " degrees, just inside radius 0.7";
        EXPECT_GT(at(0.36, degrees).b, 0.85f) << degrees << " degrees, the inner edge is clear";
        // In ring units these are radius 0.97 and 0.85. Alpha rising evenly from 0 at 0.7 to 1 at
        // the rim would give about 0.9 and 0.5.
        Pixel outer = at(0.485, degrees), middle = at(0.425, degrees);
        EXPECT_GT(outer.g, 0.6f) << degrees << " degrees, near the outer edge";
        EXPECT_LT(outer.r, 0.03f);
        EXPECT_LT(outer.b, 0.2f);
        EXPECT_GT(outer.g, middle.g + 0.2f) << degrees << " degrees: brighter outward";
        EXPECT_TRUE(colourNear(at(0.53, degrees), 0, 0, 1)) << degrees << " degrees, outside";
    }
}

TEST_F(ShapesTest, RingWithNoAlphaIsInvisible) {
    scaleUniform(0.5f);
    drawRing(1, 1, 1, 0);
    for (double degrees = 0; degrees < 360; degrees += 45) EXPECT_TRUE(isBlack(at(0.49, degrees)));
}

TEST_F(ShapesTest, FanAndStripCloseWithTheirStatedTriangles) {
    EXPECT_EQ(trianglesDrawn(drawDisc), 24);
    EXPECT_EQ(trianglesDrawn([] { drawRing(1, 1, 1, 1); }), 96);
}

TEST_F(ShapesTest, MirroredSideToSideTheyFaceAwayAndAreCulled) {
    // Mirroring one axis across the view reverses the winding, so front faces turn into back
    // faces.
    glScalef(-1, 1, 1);
    EXPECT_EQ(trianglesDrawn(drawDisc), 0);
    EXPECT_EQ(trianglesDrawn([] { drawRing(1, 1, 1, 1); }), 0);
    glColor4f(1, 1, 1, 1);
    scaleUniform(0.5f);
    drawDisc();
    drawRing(1, 1, 1, 1);
    glLoadIdentity();
    for (double degrees = 0; degrees < 360; degrees += 30) {
        EXPECT_TRUE(isBlack(at(0.2, degrees)));
        EXPECT_TRUE(isBlack(at(0.45, degrees)));
    }
}

TEST_F(ShapesTest, MirroredInHeightAsTheReflectionIsTheyStillShow) {
    // Seen from above, a flip in height leaves x and y alone, so the winding on screen stays the
    // same.
    glScalef(1, 1, -1);
    glColor4f(1, 1, 1, 1);
    scaleUniform(0.5f);
    drawDisc();
    glLoadIdentity();
    EXPECT_TRUE(colourNear(at(0.2, 45), 1, 1, 1));
}
