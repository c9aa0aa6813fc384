#include "render/frame.h"

#include "display/gl_setup.h"

#include <GL/glu.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "gl_fixture.h"

// Whole frames through renderFrame, read back from the picture it has just presented.
class FrameTest : public GlTest {
protected:
    enum Layer { Direct, Reflection, Floor };

    void SetUp() override {
        GlTest::SetUp();
        // The camera settled over the starting arena, no tilt.
        game.cameraEye[2] = 0.9771628f * game.arenaSize;
    }

    // Loads the model-view under which renderFrame draws one layer of the world.
    void viewLayer(Layer layer) {
        float phase = game.wobbleRate * game.lastTime;
        float ax = (float)(game.wobbleAmplitude * sin((double)phase) + game.player.position[1]);
        float ay = (float)(game.wobbleAmplitude * cos((double)phase) + game.player.position[0]);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(0, 0, game.cameraEye[2], 0, 0, 0, 0, 1, 0);
        glRotatef(game.tiltAboutX, 1, 0, 0);
        glRotatef(game.tiltAboutY, 0, 1, 0);
        if (layer == Floor) {
            glTranslatef(0, 0, -game.floorDepth);
            return;
        }
        if (layer == Reflection) {
            glTranslatef(0, 0, -2 * game.floorDepth);
            glScalef(1, 1, -1);
        }
        glRotatef(ax, 1, 0, 0);
        glRotatef(ay, 0, 1, 0);
    }

    void windowOf(Layer layer, double x, double y, double z, double* wx, double* wy) {
        viewLayer(layer);
        projectPoint(x, y, z, wx, wy);
        EXPECT_TRUE(*wx >= 8 && *wx < glTestWidth - 8 && *wy >= 8 && *wy < glTestHeight - 8)
            << "point " << x << ", " << y << " falls at " << *wx << ", " << *wy << ", off the window";
    }

    // Grey level of the floor square that the line of sight through a window point meets.
    float floorGreyAt(double wx, double wy) {
        GLdouble model[16], projection[16], near[3], far[3];
        GLint viewport[4];
        viewLayer(Floor);
        glGetDoublev(GL_MODELVIEW_MATRIX, model);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetIntegerv(GL_VIEWPORT, viewport);
        gluUnProject(wx, wy, 0, model, projection, viewport, &near[0], &near[1], &near[2]);
        gluUnProject(wx, wy, 1, model, projection, viewport, &far[0], &far[1], &far[2]);
        double t = -near[2] / (far[2] - near[2]);
        int i = (int)floor(near[0] + t * (far[0] - near[0])), j = (int)floor(near[1] + t * (far[1] - near[1]));
        float first = game.upgradeFlash ? 0.1f : 0, second = game.upgradeFlash ? 0.3f : 0.1f;
        return (i + j) % 2 == 0 ? first : second;
    }
};

static const float gridColour[3] = {0.4f, 0.7f, 0.1f};

TEST_F(FrameTest, GridLinesStandOnTheWallsAndFlashWhiteAndThicker) {
    struct Case {
        float lastTime, tiltAboutX, tiltAboutY;
        int flash;
        float eye;
        int gridLines;
        float arenaSize;
    } cases[] = {{0, 0, 0, 0, 1.9543256f, 11, 2},         {0, 0, 0, 1, 1.9543256f, 11, 2},
                 {0.7853982f, 0, 0, 0, 1.9543256f, 11, 2}, {2.0f, 35, -40, 0, 3.0f, 11, 2},
                 {1.0f, 0, 0, 0, 2.3451907f, 13, 2.4f}};  // after one arena upgrade
    for (const Case& c : cases) {
        game.gridLines = c.gridLines;
        game.arenaSize = c.arenaSize;
        const int n = c.gridLines;
        const double half = c.arenaSize / 2.0, cell = c.arenaSize / (double)n;
        game.lastTime = c.lastTime;
        game.tiltAboutX = c.tiltAboutX;
        game.tiltAboutY = c.tiltAboutY;
        game.upgradeFlash = c.flash;
        game.floorDepth = 0.3f;
        game.cameraEye[2] = c.eye;  // stepped back, the strongly tilted arena stays in the window
        renderFrame();
        float line[3] = {gridColour[0], gridColour[1], gridColour[2]};
        if (c.flash) line[0] = line[1] = line[2] = 1;
        int width = c.flash ? 3 : 2;
        std::string label = "time " + std::to_string(c.lastTime) + " flash " + std::to_string(c.flash);

        // n + 1 lines each way, and none a cell beyond the last.
        for (int i = 0; i <= n + 1; i++) {
            double wall = -half + i * cell, along = -half + 7.5 * cell;
            // The pixels across the line's projected place.
            // (A cell beyond the top wall is off the window; beyond the right wall is not.)
            for (int vertical = i <= n ? 0 : 1; vertical < 2; vertical++) {
                double x = vertical ? wall : along, y = vertical ? along : wall;
                double wx, wy, aheadX, aheadY;
                windowOf(Direct, x, y, 0, &wx, &wy);
                windowOf(Direct, x + (vertical ? 0 : 0.05), y + (vertical ? 0.05 : 0), 0, &aheadX, &aheadY);
                // A wide line spreads across its minor axis on screen.
                bool steep = fabs(aheadY - wy) > fabs(aheadX - wx);
                std::vector<Pixel> across;
                for (int k = -5; k <= 5; k++) across.push_back(readPixel(wx + (steep ? k : 0), wy + (steep ? 0 : k)));
                // Half the line's green at least: brighter than any floor or reflection beneath.
                int covered = 0;
                for (const Pixel& p : across) covered += p.g > (c.flash ? 0.42f : 0.27f) ? 1 : 0;
                std::vector<Pixel> sorted = across;
                std::sort(sorted.begin(), sorted.end(), [](const Pixel& a, const Pixel& b) { return a.g < b.g; });
                Pixel ground = sorted[sorted.size() / 2], brightest = sorted.back();
                std::string where = label + (vertical ? " x = " : " y = ") + std::to_string(wall) + ", green across:";
                for (const Pixel& p : across) where += " " + std::to_string(p.g).substr(0, 4);
                EXPECT_EQ(covered, i <= n ? width : 0) << where;
                // Only the walls have a ground of plain floor beside them, free of reflected lines.
                if (i == 0 || i == n)
                    EXPECT_TRUE(colourNear(brightest, 0.5f * line[0] + 0.5f * ground.r, 0.5f * line[1] + 0.5f * ground.g,
                                           0.5f * line[2] + 0.5f * ground.b))
                        << where;
            }
        }
    }
}

TEST_F(FrameTest, FloorChecksLieFloorDepthBelowTheArenaPlane) {
    for (float depth : {0.0f, 0.5f}) {
        game.floorDepth = depth;
        game.lastTime = 1;
        renderFrame();
        // Square (1, 0) takes the second grey, square (1, 1) the first, at alpha 0.8 over black.
        double wx, wy;
        windowOf(Floor, 1.4, 1, 0, &wx, &wy);
        EXPECT_TRUE(colourNear(readPixel(wx, wy - 3), 0.08f, 0.08f, 0.08f)) << depth;
        EXPECT_TRUE(isBlack(readPixel(wx, wy + 3))) << depth;
        // Square (-2, 0) the first, square (-2, 1) the second.
        windowOf(Floor, -1.4, 1, 0, &wx, &wy);
        EXPECT_TRUE(isBlack(readPixel(wx, wy - 3))) << depth;
        EXPECT_TRUE(colourNear(readPixel(wx, wy + 3), 0.08f, 0.08f, 0.08f)) << depth;
    }
}

TEST_F(FrameTest, ReflectionLiesMirroredThroughTheFloorAndDimmedByIt) {
    game.floorDepth = 0.5f;
    game.lastTime = 3;
    GameState::Enemy& item = game.enemies[4];
    item.active = 1;
    item.isUpgrade = 1;
    item.upgradeKind = Shield;  // a white top
    item.radius = 0.1f;
    item.position[0] = -1 + 2.5f * 2 / 11;
    item.position[1] = -1 + 8.5f * 2 / 11;
    renderFrame();

    double directX, directY, mirroredX, mirroredY;
    windowOf(Direct, item.position[0], item.position[1], 0.01 + 0.459 * item.radius, &directX, &directY);
    windowOf(Reflection, item.position[0], item.position[1], 0.01, &mirroredX, &mirroredY);
    EXPECT_GT(hypot(directX - mirroredX, directY - mirroredY), 20) << "the reflection lies elsewhere";
    EXPECT_TRUE(colourNear(readPixel(directX, directY), 1, 1, 1));
    // Seen from below, the mirror image shows the item's underside, its sand rim; the floor at alpha 0.8
    // lets a fifth of it through.
    float grey = floorGreyAt(mirroredX, mirroredY);
    EXPECT_TRUE(colourNear(readPixel(mirroredX, mirroredY), 0.2f * 0.6f + 0.8f * grey, 0.2f * 0.6f + 0.8f * grey,
                           0.2f * 0.4f + 0.8f * grey));
}

// Fills the state with one of everything that is drawn.
static void busyState() {
    game.level = 12;
    game.upgradeFlash = 1;
    game.score = 4321;
    game.floorDepth = 0.9f;
    game.lastTime = 7;
    game.frameTime = 0.016f;
    game.tiltAboutX = 10;
    game.tiltAboutY = -15;
    game.player.position[0] = 0.2f;
    game.player.position[1] = 0.1f;
    game.player.shield = 2;
    for (int i = 0; i < 30; i++) {
        GameState::Enemy& e = game.enemies[i];
        e.active = i % 3 != 2;
        e.exploding = i % 3 == 2;
        e.explodeTime = 6.95f;
        e.isUpgrade = i % 3 == 1;
        e.upgradeKind = i % upgradeKindCount;
        e.position[0] = -0.9f + 0.06f * i;
        e.position[1] = 0.5f - 0.03f * i;
    }
    for (int i = 0; i < 200; i++) {
        GameState::Bullet& b = game.bullets[i * 5];
        b.active = 1;
        b.position[0] = -1 + 0.01f * i;
        b.position[1] = 0.3f;
        b.velocity[1] = 2;
        b.speed = 2;
    }
}

// The whole picture renderFrame has just presented, as RGB bytes.
static std::vector<unsigned char> wholePicture() {
    std::vector<unsigned char> pixels((size_t)glTestWidth * glTestHeight * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, glTestWidth, glTestHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

static size_t differingBytes(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    size_t count = 0;
    for (size_t i = 0; i < a.size(); i++) count += a[i] != b[i] ? 1 : 0;
    return count;
}

TEST_F(FrameTest, CalmViewDrawsTheWorldLevelAndStillWhateverItsTiltsAndWobble) {
    busyState();
    // The ship at the centre: the ordinary view's wobble then turns by the wobble alone.
    game.player.position[0] = game.player.position[1] = 0;
    game.calmView = 0;
    game.tiltAboutX = game.tiltAboutY = 0;
    float amplitude = game.wobbleAmplitude;
    game.wobbleAmplitude = 0;
    renderFrame();
    std::vector<unsigned char> level = wholePicture();
    game.wobbleAmplitude = amplitude;

    // The wobble's phase turned by its rate: the enemies' own motion runs on the same clock.
    struct Case {
        float tiltAboutX, tiltAboutY, wobbleRate;
    } cases[] = {{0, 0, game.wobbleRate}, {25, -30, game.wobbleRate}, {-60, 60, 0.37f}};
    for (const Case& c : cases) {
        game.tiltAboutX = c.tiltAboutX;
        game.tiltAboutY = c.tiltAboutY;
        game.wobbleRate = c.wobbleRate;
        game.calmView = 1;
        renderFrame();
        EXPECT_EQ(differingBytes(wholePicture(), level), 0u) << "calm, tilts " << c.tiltAboutX << ", " << c.tiltAboutY;
        game.calmView = 0;
        renderFrame();
        EXPECT_GT(differingBytes(wholePicture(), level), 1000u) << "ordinary, tilts " << c.tiltAboutX << ", " << c.tiltAboutY;
    }
}

TEST_F(FrameTest, DrawingChangesNoGameState) {
    busyState();
    static unsigned char before[sizeof(GameState)];
    for (int dying = 0; dying < 2; dying++) {
        game.player.dying = dying;
        game.player.deathTime = 6.9f;
        memcpy(before, (const void*)&game, sizeof(GameState));
        renderFrame();
        EXPECT_EQ(memcmp(before, (const void*)&game, sizeof(GameState)), 0) << "dying " << dying;
    }
}

TEST_F(FrameTest, ThousandsOfFramesLeaveNoTexturesOrMemoryBehind) {
    busyState();
    for (int i = 0; i < 50; i++) renderFrame();  // caches of the GL and the font settle
    GLuint probe;
    glGenTextures(1, &probe);
    glDeleteTextures(1, &probe);
    // A small viewport keeps the software renderer quick; what is allocated does not depend on it.
    initOpenGL(160, 120);
    struct mallinfo2 start = mallinfo2();
    const int frames = 2000;
    for (int i = 0; i < frames; i++) {
        game.score = i;  // a new text every frame
        renderFrame();
    }
    struct mallinfo2 end = mallinfo2();
    double grown = (double)(end.uordblks + end.hblkhd) - (double)(start.uordblks + start.hblkhd);
    // Each frame makes two surfaces of 8 KB and more: a leak would grow by tens of megabytes.
    EXPECT_LT(grown, 1e6) << "bytes";
    GLuint last = probe + 2 * frames + 100;
    int alive = 0;
    for (GLuint name = 1; name < last; name++) alive += glIsTexture(name) ? 1 : 0;
    EXPECT_EQ(alive, 0);
}
