// The web layer's OpenGL 1.1 renderer without WebGL: what it sends to be drawn, recorded.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "web/layer/gl11/batch.h"
#include "web/layer/gl11/calls.h"
#include "web/layer/gl11/matrix.h"

static std::vector<Batch> sent;

static void recordBatch(const Batch& batch) { sent.push_back(batch); }

class Gl11Test : public ::testing::Test {
protected:
    void SetUp() override {
        resetImmediateMode();
        sent.clear();
        setBatchSink(recordBatch);
        setViewportSize(640, 480);
    }
};

// Twice the signed screen area of triangle t of a batch, positive when counterclockwise.
static float signedArea(const Batch& b, size_t t) {
    const float* p[3];
    for (int k = 0; k < 3; k++) p[k] = b.vertices[b.indices[t * 3 + k]].position;
    auto x = [&](int k) { return p[k][0] / p[k][3]; };
    auto y = [&](int k) { return p[k][1] / p[k][3]; };
    return (x(1) - x(0)) * (y(2) - y(0)) - (x(2) - x(0)) * (y(1) - y(0));
}

TEST(Gl11MatrixTest, BuildsWhatGlAndGluBuild) {
    float out[4];
    transformPoint(rotationMatrix(90, 0, 0, 2), 1, 0, 0, out);
    EXPECT_NEAR(out[0], 0, 1e-6);
    EXPECT_NEAR(out[1], 1, 1e-6);
    // The eye looks from +z at the origin: the origin lies 5 ahead, on the axis.
    transformPoint(lookAtMatrix(0, 0, 5, 0, 0, 0, 0, 1, 0), 0, 0, 0, out);
    EXPECT_NEAR(out[2], -5, 1e-6);
    // Near and far planes land on -1 and 1 of normalised depth; the field of view on the top edge.
    Matrix p = perspectiveMatrix(90, 1, 1, 10);
    transformPoint(p, 0, 1, -1, out);
    EXPECT_NEAR(out[2] / out[3], -1, 1e-6);
    EXPECT_NEAR(out[1] / out[3], 1, 1e-6);
    transformPoint(p, 0, 0, -10, out);
    EXPECT_NEAR(out[2] / out[3], 1, 1e-5);
    // glMultMatrix order: the right-hand matrix acts first.
    transformPoint(multiplyMatrices(translationMatrix(1, 0, 0), scalingMatrix(2, 2, 2)), 1, 0, 0, out);
    EXPECT_NEAR(out[0], 3, 1e-6);
}

TEST_F(Gl11Test, EveryPrimitiveBecomesTrianglesWoundAsGiven) {
    // A counterclockwise unit square in each primitive's vertex order.
    struct Case {
        GLenum mode;
        std::vector<std::pair<float, float>> corners;
        size_t triangles;
    };
    const Case cases[] = {
        {GL_TRIANGLES, {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}}, 2},
        {GL_QUADS, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 2},
        {GL_TRIANGLE_FAN, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 2},
        {GL_POLYGON, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 2},
        {GL_TRIANGLE_STRIP, {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}}, 4},
        {GL_QUAD_STRIP, {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        sent.clear();
        webBegin(c.mode);
        for (auto& corner : c.corners) webVertex3f(corner.first * 0.1f, corner.second * 0.1f, 0);
        webEnd();
        flushBatch();
        ASSERT_EQ(sent.size(), 1u);
        ASSERT_EQ(sent[0].indices.size(), c.triangles * 3);
        for (size_t t = 0; t < c.triangles; t++) EXPECT_GT(signedArea(sent[0], t), 0) << "triangle " << t;
    }
}

TEST_F(Gl11Test, BatchesEndOnlyWhereTheDrawingStateChanges) {
    auto triangle = [] {
        webBegin(GL_TRIANGLES);
        webVertex3f(0, 0, 0);
        webVertex3f(1, 0, 0);
        webVertex3f(0, 1, 0);
        webEnd();
    };
    webEnable(GL_BLEND);
    triangle();
    webColor4f(1, 0, 0, 1);
    webTranslatef(0.1f, 0, 0);
    webBindTexture(GL_TEXTURE_2D, 3);  // not texturing: draws nothing differently
    webEnable(GL_ALPHA_TEST);          // always passes
    triangle();
    webEnable(GL_DEPTH_TEST);
    triangle();
    webEnable(GL_TEXTURE_2D);
    triangle();
    webBindTexture(GL_TEXTURE_2D, 4);
    triangle();
    flushBatch();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].indices.size(), 6u);
    EXPECT_TRUE(sent[1].state.depthTest && !sent[1].state.texture);
    EXPECT_EQ(sent[2].state.boundTexture, 3u);
    EXPECT_EQ(sent[3].state.boundTexture, 4u);
    // Colours are clamped as GL clamps them, before interpolation.
    webColor4f(2, -1, 0.5f, 1);
    triangle();
    flushBatch();
    EXPECT_EQ(sent[4].vertices[0].colour[0], 1);
    EXPECT_EQ(sent[4].vertices[0].colour[1], 0);
}

TEST_F(Gl11Test, StateTurnedOnAndOffBetweenDrawsEndsNoBatch) {
    // Texts one after another as the game draws them: each binds, turns texturing on, draws, turns
    // it off; from one atlas they are one batch, and untextured drawing after them another.
    auto quad = [](float x) {
        webBegin(GL_TRIANGLE_STRIP);
        webVertex3f(x, 0, 0);
        webVertex3f(x + 0.1f, 0, 0);
        webVertex3f(x, 0.1f, 0);
        webVertex3f(x + 0.1f, 0.1f, 0);
        webEnd();
    };
    for (int i = 0; i < 3; i++) {
        webBindTexture(GL_TEXTURE_2D, 7);
        webEnable(GL_TEXTURE_2D);
        quad(0.2f * (float)i);
        webDisable(GL_TEXTURE_2D);
        webEnable(GL_DEPTH_TEST);  // and back, drawing nothing in between
        webDisable(GL_DEPTH_TEST);
    }
    quad(-0.5f);
    webEnable(GL_TEXTURE_2D);
    webBindTexture(GL_TEXTURE_2D, 8);
    quad(-0.8f);
    flushBatch();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_TRUE(sent[0].state.texture);
    EXPECT_EQ(sent[0].state.boundTexture, 7u);
    EXPECT_EQ(sent[0].indices.size(), 3u * 6u);
    EXPECT_FALSE(sent[1].state.texture);
    EXPECT_EQ(sent[1].indices.size(), 6u);
    EXPECT_EQ(sent[2].state.boundTexture, 8u);
    // What was drawn is sent under the state it was drawn with, whatever is set after it.
    quad(0);
    webDisable(GL_TEXTURE_2D);
    flushBatch();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_TRUE(sent[3].state.texture);
}

TEST_F(Gl11Test, LinesAreBandsOfTheLineWidthThatCullingKeeps) {
    webEnable(GL_CULL_FACE);
    webLineWidth(3);
    // Across the screen leftwards, then up: each band is 3 pixels across its minor axis.
    webBegin(GL_LINE_STRIP);
    webVertex3f(0.5f, 0, 0);
    webVertex3f(-0.5f, 0, 0);
    webVertex3f(-0.5f, 0.5f, 0);
    webEnd();
    flushBatch();
    ASSERT_EQ(sent.size(), 1u);
    const Batch& b = sent[0];
    ASSERT_EQ(b.indices.size(), 12u);
    for (size_t t = 0; t < 4; t++) EXPECT_GT(signedArea(b, t), 0) << "triangle " << t << " would be culled";
    float across = 0, along = 0;
    for (int k = 0; k < 4; k++) {
        across = std::max(across, std::fabs(b.vertices[k].position[1]) * 240);
        along = std::max(along, std::fabs(b.vertices[4 + k].position[0] + 0.5f) * 320);
    }
    EXPECT_NEAR(across, 1.5f, 1e-4);
    EXPECT_NEAR(along, 1.5f, 1e-4);
}
