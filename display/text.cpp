#include "display/text.h"

#include "core/game_state.h"
#include "display/text_texture.h"

// A surface's per-surface alpha; the browser's SDL keeps it outside the pixel format, and its build
// supplies its own accessor.
#ifndef TILTSHOT_SURFACE_ALPHA
#define TILTSHOT_SURFACE_ALPHA(surface) ((surface)->format->alpha)
#endif

int nextPowerOfTwo(int n) {
    int value = 1;
    while (value < n) value *= 2;
    return value;
}

SDL_Surface* copyToRgba(SDL_Surface* surface, int width, int height) {
    // Masks that lay each pixel out in memory as red, green, blue, alpha, as GL_RGBA reads it.
#if SDL_BYTEORDER == SDL_BIG_ENDIAN
    SDL_Surface* image =
        SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 32, 0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF);
#else
    SDL_Surface* image =
        SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000);
#endif
    if (!image) return nullptr;
    // Per-surface alpha would blend the copy instead of carrying the source's alpha over.
    Uint32 savedFlags = surface->flags & (SDL_SRCALPHA | SDL_RLEACCELOK);
    Uint8 savedAlpha = TILTSHOT_SURFACE_ALPHA(surface);
    if (savedFlags & SDL_SRCALPHA) SDL_SetAlpha(surface, 0, 0);
    SDL_Rect area = {0, 0, (Uint16)surface->w, (Uint16)surface->h};
    SDL_BlitSurface(surface, &area, image, &area);
    if (savedFlags & SDL_SRCALPHA) SDL_SetAlpha(surface, savedFlags, savedAlpha);
    return image;
}

GLuint textureFromSurface(SDL_Surface* surface, float texCoords[4]) {
    int paddedWidth = nextPowerOfTwo(surface->w);
    int paddedHeight = nextPowerOfTwo(surface->h);
    texCoords[0] = 0;
    texCoords[1] = 0;
    texCoords[2] = (float)surface->w / (float)paddedWidth;
    texCoords[3] = (float)surface->h / (float)paddedHeight;
    SDL_Surface* image = copyToRgba(surface, paddedWidth, paddedHeight);
    if (!image) return 0;
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, paddedWidth, paddedHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, image->pixels);
    SDL_FreeSurface(image);
    return name;
}

void drawText(const char* text) {
    SDL_Color white = {255, 255, 255, 0};
    if (!game.font) return;
    SDL_Surface* rendered = TTF_RenderText_Solid(game.font, text, white);
    if (!rendered) return;  // nothing the font can show: draw nothing
    float w = (float)rendered->w, h = (float)rendered->h;
    TextTexture texture = takeTextTexture(rendered);
    SDL_FreeSurface(rendered);
    const float* texCoords = texture.texCoords;
    glBindTexture(GL_TEXTURE_2D, texture.name);
    glEnable(GL_TEXTURE_2D);
    // Half a unit per pixel; the text's top row (v = 0) on the quad's upper edge.
    glBegin(GL_TRIANGLE_STRIP);
    glTexCoord2f(texCoords[0], texCoords[3]);
    glVertex3f(0, 0, 0);
    glTexCoord2f(texCoords[2], texCoords[3]);
    glVertex3f(w * 0.5f, 0, 0);
    glTexCoord2f(texCoords[0], texCoords[1]);
    glVertex3f(0, h * 0.5f, 0);
    glTexCoord2f(texCoords[2], texCoords[1]);
    glVertex3f(w * 0.5f, h * 0.5f, 0);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    releaseTextTexture(texture);
}
