/*
 * Opens one OpenGL window for the whole test process and gives each test a reset game, the font
 * and start-up GL state in it. A test draws, finds where a point lands with projectPoint and
 * checks the colour there through readPixel. windowOpen is set only once every step of the opening
 * has passed, so after a failure each test stops in SetUp instead of drawing without a window, and
 * the next suite tries again.
 */
#include "gl_fixture.h"

#include <GL/glu.h>
#include <cmath>

#include "app/startup.h"
#include "display/gl_setup.h"
#include "display/video_mode.h"

TTF_Font* GlTest::font = nullptr;
static bool windowOpen = false;

Pixel readPixel(double x, double y, GLenum buffer) {
    GLubyte rgb[3] = {0, 0, 0};
    glReadBuffer(buffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // floor picks the pixel containing the point: (10.7, 3.2) reads pixel (10, 3).
    glReadPixels((GLint)floor(x), (GLint)floor(y), 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    return Pixel{rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f};
}

void projectPoint(double x, double y, double z, double* windowX, double* windowY) {
    GLdouble model[16], projection[16], windowZ;
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    gluProject(x, y, z, model, projection, viewport, windowX, windowY, &windowZ);
}

::testing::AssertionResult colourNear(const Pixel& actual, float r, float g, float b, float tolerance) {
    if (fabs(actual.r - r) <= tolerance && fabs(actual.g - g) <= tolerance && fabs(actual.b - b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << actual.r << ", " << actual.g << ", " << actual.b
                                         << "), expected (" << r << ", " << g << ", " << b << ") within "
                                         << tolerance;
}

::testing::AssertionResult isBlack(const Pixel& actual, float tolerance) {
    // At the default 0.02 a channel may be up to 5 of 255.
    return colourNear(actual, 0, 0, 0, tolerance);
}

// Opens SDL's video on the X server, retrying for a while: a virtual X server that has just lost its
// last client resets itself and refuses connections meanwhile.
static void openDisplay() {
    // A window of the drawing's size, told to sdl12-compat as the game's start-up tells it: no
    // scaling pass, so GL reads and writes the window itself.
    LaunchOptions window;
    window.windowed = 1;
    window.width = glTestWidth;
    window.height = glTestHeight;
    chooseCompatScaling(window, 0, 0);
    const Uint32 patienceMs = 20000;
    // Up to 200 tries, 100 ms apart. Running out is not reported here: the base suite set-up then
    // tries once more and gives SDL's error.
    for (Uint32 waited = 0; !SDL_WasInit(SDL_INIT_VIDEO) && waited < patienceMs; waited += 100) {
        if (SDL_Init(SDL_INIT_VIDEO) == 0) return;
        SDL_Delay(100);
    }
}

void GlTest::SetUpTestSuite() {
    if (windowOpen) return;
    openDisplay();
    GameTest::SetUpTestSuite();
    // The base set-up's failed ASSERT returns only from that function, so the missing video has to
    // be noticed again here.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
    font = TTF_OpenFont(resolveFontPath(gameFontName), 48);
    ASSERT_NE(font, nullptr) << TTF_GetError();
    TTF_SetFontStyle(font, TTF_STYLE_NORMAL);
    // SDL takes these attributes into account when the video mode is set, so they must come first.
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    ASSERT_NE(SDL_SetVideoMode(glTestWidth, glTestHeight, 0, SDL_OPENGL), nullptr) << SDL_GetError();
    windowOpen = true;
}

void GlTest::SetUp() {
    ASSERT_TRUE(windowOpen) << "no OpenGL window";
    GameTest::SetUp();
    // The reset has just replaced the record and its font pointer with it, so the font goes in
    // afterwards.
    game.font = font;
    initOpenGL(glTestWidth, glTestHeight);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void GlTest::TearDown() {
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    GameTest::TearDown();
}

void GlTest::topView(float halfHeight) {
    // For a halfHeight of 3 this gives 3 * 640 / 480 = 4. The float comes first, which keeps the
    // division from being done in integers.
    float halfWidth = halfHeight * glTestWidth / glTestHeight;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-halfWidth, halfWidth, -halfHeight, halfHeight, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}
