// The drawing may get faster, never different: every frame here is drawn twice, by the frozen
// first version of the drawing code and by the game's own, and the two must match byte for byte
// in colour, in depth and in the GL state they leave behind.
#include <GL/gl.h>

#include <cstring>
#include <string>
#include <vector>

#include "gl_fixture.h"
#include "reference_picture.h"
#include "render/frame.h"
#include "scenes.h"
#include "scripted_player.h"

namespace {

// What a frame leaves behind: the picture, the depth buffer and the state the next frame inherits.
struct FrameResult {
    std::vector<unsigned char> colour;
    std::vector<unsigned int> depth;
    std::vector<float> state;
};

// The state a frame may leave for the next one, as numbers.
std::vector<float> leftState() {
    std::vector<float> state;
    GLfloat matrix[16], colour[4], width;
    GLint value;
    glGetIntegerv(GL_MATRIX_MODE, &value);
    state.push_back((float)value);
    glGetFloatv(GL_MODELVIEW_MATRIX, matrix);
    state.insert(state.end(), matrix, matrix + 16);
    glGetFloatv(GL_PROJECTION_MATRIX, matrix);
    state.insert(state.end(), matrix, matrix + 16);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &value);
    state.push_back((float)value);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &value);
    state.push_back((float)value);
    glGetFloatv(GL_CURRENT_COLOR, colour);
    state.insert(state.end(), colour, colour + 4);
    glGetFloatv(GL_LINE_WIDTH, &width);
    state.push_back(width);
    glGetFloatv(GL_POINT_SIZE, &width);
    state.push_back(width);
    for (GLenum capability : {GL_DEPTH_TEST, GL_TEXTURE_2D, GL_BLEND, GL_CULL_FACE, GL_ALPHA_TEST})
        state.push_back(glIsEnabled(capability) ? 1.0f : 0.0f);
    return state;
}

// Draws one frame with the given code and reads back everything it leaves.
template <typename Draw>
FrameResult drawAndRead(Draw draw) {
    draw();
    FrameResult result;
    result.state = leftState();
    result.colour.resize(glTestWidth * glTestHeight * 4);
    result.depth.resize(glTestWidth * glTestHeight);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, glTestWidth, glTestHeight, GL_RGBA, GL_UNSIGNED_BYTE, result.colour.data());
    glReadPixels(0, 0, glTestWidth, glTestHeight, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, result.depth.data());
    return result;
}

// Where two frames first differ and in how many pixels; empty when they are identical.
std::string difference(const FrameResult& expected, const FrameResult& actual) {
    if (expected.state != actual.state) return "different GL state left behind";
    long colourDiffs = 0, depthDiffs = 0, first = -1;
    for (long p = 0; p < glTestWidth * glTestHeight; p++) {
        bool colour = memcmp(&expected.colour[p * 4], &actual.colour[p * 4], 4) != 0;
        bool depth = expected.depth[p] != actual.depth[p];
        colourDiffs += colour;
        depthDiffs += depth;
        if ((colour || depth) && first < 0) first = p;
    }
    if (first < 0) return "";
    return std::to_string(colourDiffs) + " pixels differ in colour and " + std::to_string(depthDiffs) +
           " in depth, the first at x " + std::to_string(first % glTestWidth) + ", y " +
           std::to_string(first / glTestWidth);
}

// The frozen code first, then the game's, from the same state.
std::string compareFrame() {
    FrameResult expected = drawAndRead(reference::renderFrame);
    FrameResult actual = drawAndRead(renderFrame);
    return difference(expected, actual);
}

}  // namespace

class PictureIdentityTest : public GlTest {};

// The benchmark scenes, and the same scenes in the states that change what is drawn.
TEST_F(PictureIdentityTest, BenchmarkScenesMatchTheFirstDrawingExactly) {
    struct Case {
        const char* name;
        SceneShape shape;
        int flash, dying, shielded, startCamera;
    } cases[] = {
        {"wave one", waveOneScene(), 0, 0, 0, 0},
        {"busy", busyScene(), 0, 0, 0, 0},
        {"worst", worstScene(), 0, 0, 0, 0},
        {"busy, upgrade flash", busyScene(), 1, 0, 0, 0},
        {"busy, ship dying", busyScene(), 0, 1, 0, 0},
        {"busy, shield, ship off the centre", busyScene(), 0, 0, 1, 0},
        {"wave one, camera far away before the first wave", waveOneScene(), 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        buildScene(c.shape);
        game.font = font;
        game.upgradeFlash = c.flash;
        if (c.dying) {
            game.player.dying = 1;
            game.player.deathTime = game.lastTime - 0.1f;
        }
        if (c.shielded) {
            game.player.shield = 1.5f;
            game.player.position[0] = 0.4f;
            game.player.position[1] = -0.7f;
            game.tiltAboutX = -35;
            game.tiltAboutY = -20;
            game.player.aimAngle = 2.3f;
            game.score = 987650;
        }
        if (c.startCamera) game.cameraEye[2] = 100;
        // Twice, so that the second frame starts from the state the first one left.
        for (int frame = 0; frame < 2; frame++) EXPECT_EQ(compareFrame(), "") << c.name << ", frame " << frame;
    }
}

// A seeded game played by the script: every 40th of its frames compared, in whatever state play brought.
TEST_F(PictureIdentityTest, FramesOfAPlayedGameMatchTheFirstDrawingExactly) {
    const long frames = 2400;
    const int compareEvery = 40;
    ScriptBytes script(20240601);
    startScriptedGame(20240601);
    int bulletsSeen = 0, explosionsSeen = 0, itemsSeen = 0;
    for (long frame = 0; frame < frames; frame++) {
        FrameOutcome outcome = playScriptedFrame(script, false);
        ASSERT_EQ(outcome, FrameOutcome::Played) << "frame " << frame;
        if (frame % compareEvery != 0) continue;
        for (const GameState::Bullet& b : game.bullets) bulletsSeen += b.active;
        for (int i = 0; i < spawnSlotCount; i++) {
            explosionsSeen += !game.enemies[i].active && game.enemies[i].exploding;
            itemsSeen += game.enemies[i].active && game.enemies[i].isUpgrade;
        }
        EXPECT_EQ(compareFrame(), "") << "played frame " << frame;
    }
    // The game must have shown what the drawing code draws, or the comparison proves little.
    EXPECT_GT(bulletsSeen, 0);
    EXPECT_GT(explosionsSeen + itemsSeen, 0);
}
