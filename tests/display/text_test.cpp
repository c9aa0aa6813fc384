/*
 * Checks the path from a string to pixels: rounding sizes up to powers of two, copying an SDL
 * surface into a padded texture, and drawing text with such a texture. Texture contents are read
 * back from GL and compared with the source surface, and drawn text is compared with the same
 * string rendered directly by SDL_ttf. textureFromSurface() leaves its texture bound, which
 * boundTexels() depends on, so nothing else may be bound between the two calls.
 */
#include "display/text.h"

#include <vector>

#include "gl_fixture.h"

class TextTest : public GlTest {
protected:
    // One window pixel per unit, origin at the bottom left.
    void pixelView() {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, glTestWidth, 0, glTestHeight, -1, 1);
        // The modelview matrix stays selected, so a test's glTranslatef() moves the text and not
        // the projection.
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // The texels of the bound texture as bytes, red, green, blue, alpha.
    std::vector<Uint8> boundTexels(int* width, int* height) {
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, height);
        std::vector<Uint8> texels((size_t)*width * *height * 4);
        // Rows are packed without gaps, so texel (x, y) starts at byte (y * width + x) * 4.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        return texels;
    }

    // A 32-bit surface with an alpha channel, filled with one colour.
    SDL_Surface* filledSurface(int w, int h, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
        SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000);
        SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, r, g, b, a));
        return s;
    }
};

TEST_F(TextTest, NextPowerOfTwo) {
    struct Case {
        // Zero and negative sizes give 1, exact powers stay as they are, and one past a power, 65,
        // goes to the next, 128.
        int n, expected;
    } cases[] = {{-5, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 4}, {64, 64}, {65, 128}, {1000, 1024}};
    for (const Case& c : cases) EXPECT_EQ(nextPowerOfTwo(c.n), c.expected) << "n = " << c.n;
}

TEST_F(TextTest, SurfaceIsPaddedToPowersOfTwoAndItsPartNamed) {
    struct Case {
        int w, h;
        float right, bottom;
        int paddedWidth, paddedHeight;
    } cases[] = {{100, 56, 0.78125f, 0.875f, 128, 64}, {64, 32, 1.0f, 1.0f, 64, 32}, {1, 1, 1.0f, 1.0f, 1, 1}};
    for (const Case& c : cases) {
        SDL_Surface* surface = filledSurface(c.w, c.h, 255, 0, 0, 255);
        // Starts at -1, which is no valid result, so a coordinate left unwritten shows up.
        float texCoords[4] = {-1, -1, -1, -1};
        GLuint name = textureFromSurface(surface, texCoords);
        // Freed before the texels are read, so the texture has to hold its own copy.
        SDL_FreeSurface(surface);
        ASSERT_NE(name, 0u);
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ((GLuint)bound, name);
        EXPECT_EQ(texCoords[0], 0);
        EXPECT_EQ(texCoords[1], 0);
        EXPECT_EQ(texCoords[2], c.right) << c.w << " by " << c.h;
        EXPECT_EQ(texCoords[3], c.bottom) << c.w << " by " << c.h;

        int width, height;
        std::vector<Uint8> texels = boundTexels(&width, &height);
        EXPECT_EQ(width, c.paddedWidth);
        EXPECT_EQ(height, c.paddedHeight);
        // The surface's pixels in the top-left corner, transparent black around them.
        auto texel = [&](int x, int y) { return &texels[((size_t)y * width + x) * 4]; };
        // The far corner of the image is opaque red only if the whole width and height were copied
        // to the right place.
        const Uint8* last = texel(c.w - 1, c.h - 1);
        EXPECT_EQ(last[0], 255);
        EXPECT_EQ(last[1], 0);
        EXPECT_EQ(last[3], 255);
        if (c.w < width) EXPECT_EQ(texel(c.w, 0)[3], 0);
        if (c.h < height) EXPECT_EQ(texel(0, c.h)[3], 0);
        glDeleteTextures(1, &name);
    }
}

TEST_F(TextTest, PerSurfaceAlphaSettingSurvivesTheCopyAndTheSourceAlphaIsCarried) {
    // Four different channel values reveal swapped channels. Blending at alpha 128 onto an empty
    // image would about halve the colours, 200 to 100, so it could not pass for a copy.
    SDL_Surface* blended = filledSurface(4, 4, 200, 100, 50, 128);
    SDL_SetAlpha(blended, SDL_SRCALPHA | SDL_RLEACCEL, 77);
    // sdl12-compat keeps no RLE request flag; the classic library does: whichever were set stay set.
    const Uint32 alphaFlags = SDL_SRCALPHA | SDL_RLEACCELOK | SDL_RLEACCEL;
    Uint32 flagsBefore = blended->flags & alphaFlags;
    // Blending must really be on beforehand, or the copy below would prove nothing.
    ASSERT_EQ(flagsBefore & SDL_SRCALPHA, (Uint32)SDL_SRCALPHA);
    // The classic library keeps the 77; sdl12-compat keeps 255 beside an alpha channel.
    Uint8 alphaBefore = blended->format->alpha;
    float texCoords[4];
    GLuint name = textureFromSurface(blended, texCoords);
    EXPECT_EQ(blended->flags & alphaFlags, flagsBefore);
    EXPECT_EQ(blended->format->alpha, alphaBefore);
    int width, height;
    std::vector<Uint8> texels = boundTexels(&width, &height);
    // Copied, not blended onto the empty image.
    EXPECT_EQ(texels[0], 200);
    EXPECT_EQ(texels[1], 100);
    EXPECT_EQ(texels[2], 50);
    EXPECT_EQ(texels[3], 128);
    glDeleteTextures(1, &name);
    SDL_FreeSurface(blended);

    // No alpha mask: the source has no alpha to carry, so the copy must supply 255 itself.
    SDL_Surface* plain = SDL_CreateRGBSurface(SDL_SWSURFACE, 4, 4, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0);
    ASSERT_EQ(plain->flags & SDL_SRCALPHA, 0u);
    Uint32 plainFlags = plain->flags;
    name = textureFromSurface(plain, texCoords);
    EXPECT_EQ(plain->flags, plainFlags);
    EXPECT_EQ(plain->format->alpha, 255);
    texels = boundTexels(&width, &height);
    EXPECT_EQ(texels[3], 255) << "an image without alpha is copied opaque";
    glDeleteTextures(1, &name);
    SDL_FreeSurface(plain);
}

TEST_F(TextTest, TextStandsUprightAtHalfAUnitPerPixelOnAClearGround) {
    const char* text = "Tilt 47";
    SDL_Color white = {255, 255, 255, 0};
    // The reference image: one byte per pixel, with the background marked by the colour key.
    SDL_Surface* rendered = TTF_RenderText_Solid(font, text, white);
    ASSERT_NE(rendered, nullptr);
    pixelView();
    glColor4f(1, 1, 1, 1);
    const int left = 100, bottom = 100;
    glTranslatef(left, bottom, 0);
    drawText(text);

    // Each window pixel shows the glyph texel at twice its offset, the top row of the text at the top.
    int w = rendered->w, h = rendered->h, glyphPixels = 0, mismatches = 0, outside = 0;
    SDL_LockSurface(rendered);
    // Four extra pixels on every side catch text that is shifted or drawn too large.
    for (int y = bottom - 4; y < bottom + h / 2 + 4; y++)
        for (int x = left - 4; x < left + w / 2 + 4; x++) {
            Pixel p = readPixel(x + 0.5, y + 0.5);
            bool lit = !isBlack(p, 0.5f);
            if (lit && !colourNear(p, 1, 1, 1)) mismatches++;  // glyphs are pure white, no fringe
            // Two texels fall on one window pixel: x = left + 3 gives u = 7. Surface rows run
            // downward and window rows upward, so y = bottom gives the last row, v = h - 1.
            int u = 2 * (x - left) + 1, v = h - 1 - 2 * (y - bottom);
            if (u < 0 || u >= w || v < 0 || v >= h) {
                if (lit) outside++;
                continue;
            }
            // Rows are pitch bytes apart, which may be more than w.
            Uint8 index = ((Uint8*)rendered->pixels)[v * rendered->pitch + u];
            bool glyph = index != rendered->format->colorkey;
            glyphPixels += glyph;
            if (glyph != lit) mismatches++;
        }
    SDL_UnlockSurface(rendered);
    SDL_FreeSurface(rendered);
    // Enough glyph pixels must exist for the comparison to mean anything. Pixel centres fall on
    // the border between two texels, so a few mismatches are tolerated: with 400 glyph pixels, at
    // most 19.
    EXPECT_GT(glyphPixels, 100);
    EXPECT_EQ(outside, 0);
    EXPECT_LT(mismatches, glyphPixels / 20);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

TEST_F(TextTest, TextTheFontCannotRenderDrawsNothing) {
    pixelView();
    glColor4f(1, 1, 1, 1);
    glTranslatef(100, 100, 0);
    // An empty string and a missing font are tried in turn; neither may leave a pixel lit or
    // texturing switched on.
    drawText("");
    game.font = nullptr;
    drawText("12");
    for (int y = 90; y < 140; y += 3)
        for (int x = 90; x < 160; x += 3) ASSERT_TRUE(isBlack(readPixel(x, y))) << x << ", " << y;
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

TEST_F(TextTest, EachCallReleasesItsTexture) {
    // A name generated and freed at once shows roughly where the next names will come from.
    GLuint probe;
    glGenTextures(1, &probe);
    glDeleteTextures(1, &probe);
    glColor4f(1, 1, 1, 1);
    for (int i = 0; i < 50; i++) drawText("1234");
    // No name handed out during the calls is still a texture.
    for (GLuint name = 1; name < probe + 200; name++) EXPECT_FALSE(glIsTexture(name)) << name;
}
