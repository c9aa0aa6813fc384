#include "display/hud.h"

#include "gl_fixture.h"

// The HUD drawn alone over black; points given in HUD units (-100 to 100 both ways).
class HudTest : public GlTest {
protected:
    // Draws the HUD as renderFrame does, after a frame whose world left the depth test on.
    void drawOverBlack() {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        drawHud();
    }

    // Window position of a HUD point, through the HUD's own orthographic view.
    void toWindow(double hudX, double hudY, double* x, double* y) {
        beginHudSpace();
        projectPoint(hudX, hudY, 0, x, y);
        endHudSpace();
    }

    Pixel at(double hudX, double hudY) {
        double x, y;
        toWindow(hudX, hudY, &x, &y);
        return readPixel(x, y);
    }

    // Pixels of a HUD rectangle in the text colour, and pixels of any other colour but black.
    void countTextPixels(double left, double bottom, double right, double top, int* text, int* other) {
        double x0, y0, x1, y1;
        toWindow(left, bottom, &x0, &y0);
        toWindow(right, top, &x1, &y1);
        *text = *other = 0;
        for (int y = (int)y0; y < (int)y1; y++)
            for (int x = (int)x0; x < (int)x1; x++) {
                Pixel p = readPixel(x + 0.5, y + 0.5);
                if (colourNear(p, 0.9f * 0.7f, 0.9f * 0.7f, 0.1f * 0.7f))
                    (*text)++;
                else if (!isBlack(p))
                    (*other)++;
            }
    }
};

// HUD colours are blended at alpha 0.7 over the black picture.
static const float seen = 0.7f;

TEST_F(HudTest, StartOfGameShowsGaugesLivesAndBothNumbers) {
    drawOverBlack();

    // Energy 3: a bar from -95 to -89 between 97.2 and 99.
    EXPECT_TRUE(colourNear(at(98.1, -94.5), 0.7f * seen, 0.3f * seen, 0.7f * seen));
    EXPECT_TRUE(colourNear(at(98.1, -89.5), 0.7f * seen, 0.3f * seen, 0.7f * seen));
    EXPECT_TRUE(isBlack(at(98.1, -88)));
    // Its outline up to 5 units of energy: the left edge at 97 runs past the bar, the inside above the bar is empty.
    EXPECT_TRUE(colourNear(at(97, -87), 0.3f * seen, 0.3f * seen, 0.7f * seen));
    EXPECT_TRUE(colourNear(at(99.2, -87), 0.3f * seen, 0.3f * seen, 0.7f * seen));
    EXPECT_TRUE(isBlack(at(97, -84)));
    // Fire rate: 1 / 0.07 volleys a second, up to about -80.71.
    EXPECT_TRUE(colourNear(at(95, -94), 0, 0.9f * seen, 0));
    EXPECT_TRUE(colourNear(at(95, -81.2), 0, 0.9f * seen, 0));
    EXPECT_TRUE(isBlack(at(95, -80)));
    // No shield: no bar.
    EXPECT_TRUE(isBlack(at(92, -94.5)));
    // Four spare lives, 7.5 apart, and no fifth.
    for (double x : {-95.0, -87.5, -80.0, -72.5})
        EXPECT_TRUE(colourNear(at(x, -95), 0.1f * seen, 0.4f * seen, 1.0f * seen)) << "disc at " << x;
    EXPECT_TRUE(isBlack(at(-65, -95)));
    EXPECT_TRUE(isBlack(at(-91.25, -95))) << "between the first two discs";

    // The level and the score in yellow at 70 percent, with no fringe of another colour.
    int text, other;
    countTextPixels(-90, 85, -80, 100, &text, &other);
    EXPECT_GT(text, 20) << "level";
    EXPECT_EQ(other, 0) << "level";
    countTextPixels(70, 85, 80, 100, &text, &other);
    EXPECT_GT(text, 20) << "score";
    EXPECT_EQ(other, 0) << "score";
    // Nothing of the text lies left of or below its anchor.
    countTextPixels(-100, 70, -90.5, 100, &text, &other);
    EXPECT_EQ(text + other, 0);
    countTextPixels(-90, 75, -70, 84.5, &text, &other);
    EXPECT_EQ(text + other, 0);
}

TEST_F(HudTest, LeavesMatricesAsFoundWithDepthOffAndThinLines) {
    GLfloat projectionBefore[16], projectionAfter[16], modelBefore[16], modelAfter[16];
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(1, 2, 3);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelBefore);
    glGetFloatv(GL_PROJECTION_MATRIX, projectionBefore);
    glLineWidth(3);
    drawOverBlack();
    GLint mode;
    GLfloat width;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glGetFloatv(GL_LINE_WIDTH, &width);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelAfter);
    glGetFloatv(GL_PROJECTION_MATRIX, projectionAfter);
    EXPECT_EQ(mode, GL_PROJECTION);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(width, 1);
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(modelBefore[i], modelAfter[i]);
        EXPECT_EQ(projectionBefore[i], projectionAfter[i]);
    }
}

TEST_F(HudTest, BarsBelowTheirBaseAreCulledWhileTheOutlineStays) {
    game.player.energy = -1;
    game.player.shield = -0.5f;
    drawOverBlack();
    for (double y : {-96.5, -95.5, -94.5}) {
        EXPECT_TRUE(isBlack(at(98.1, y))) << "energy at " << y;
        EXPECT_TRUE(isBlack(at(92, y))) << "shield at " << y;
    }
    EXPECT_TRUE(colourNear(at(97, -90), 0.3f * seen, 0.3f * seen, 0.7f * seen));
}

TEST_F(HudTest, ShieldBarIsFourUnitsPerUnitOfShield) {
    game.player.shield = 1;
    drawOverBlack();
    EXPECT_TRUE(colourNear(at(92, -94.5), 0.9f * seen, 0.9f * seen, 0.9f * seen));
    EXPECT_TRUE(colourNear(at(92, -91.5), 0.9f * seen, 0.9f * seen, 0.9f * seen));
    EXPECT_TRUE(isBlack(at(92, -90.5)));
}

TEST_F(HudTest, OneDiscPerSpareLife) {
    struct Case {
        int lives, discs;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {7, 6}};
    for (const Case& c : cases) {
        game.lives = c.lives;
        drawOverBlack();
        for (int i = 0; i < 8; i++) {
            Pixel p = at(-95 + 7.5 * i, -95);
            if (i < c.discs)
                EXPECT_TRUE(colourNear(p, 0.1f * seen, 0.4f * seen, 1.0f * seen)) << c.lives << " lives, disc " << i;
            else
                EXPECT_TRUE(isBlack(p)) << c.lives << " lives, disc " << i;
        }
    }
}
