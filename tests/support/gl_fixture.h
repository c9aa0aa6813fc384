// A real OpenGL window with the game's font and GL state, and the pixels read back from it.
#pragma once

#include <GL/gl.h>
#include <gtest/gtest.h>

#include "game_fixture.h"

const int glTestWidth = 640;   // pixels
const int glTestHeight = 480;  // pixels

// One pixel as read back, channels 0 to 1.
struct Pixel {
    float r, g, b;
};

// Reads the pixel that covers window point (x, y), origin at the bottom left.
// Mesa's software renderer keeps the back buffer through a swap (its front buffer reads back black),
// so the back buffer also holds what renderFrame has just presented.
Pixel readPixel(double x, double y, GLenum buffer = GL_BACK);

// Where a point of the current model-view frame lands in the window, under the current projection.
void projectPoint(double x, double y, double z, double* windowX, double* windowY);

// Each channel within tolerance of the expected colour.
::testing::AssertionResult colourNear(const Pixel& actual, float r, float g, float b, float tolerance = 0.03f);

// Nothing but the cleared black.
::testing::AssertionResult isBlack(const Pixel& actual, float tolerance = 0.02f);

// Opens the window once per test process; every test starts from a fresh game and the start-up GL state.
class GlTest : public GameTest {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Clears to black and looks straight down on the arena plane through an orthographic view,
    // halfHeight units from the centre to the top edge (x scaled to keep units square).
    void topView(float halfHeight);

    // The game font as start-up opens it, shared by every test of the process.
    static TTF_Font* font;
};
