// Where a rendered text is found for drawing: natively a texture of its own for each drawing; the
// browser keeps its texts in one texture instead.
#pragma once

#include <GL/gl.h>
#include <SDL.h>

struct TextTexture {
    GLuint name;
    float texCoords[4];  // left u, top v, right u and bottom v of the text
};

// A texture holding the rendered text, bound; its name is 0 when none could be made.
TextTexture takeTextTexture(SDL_Surface* rendered);

// The drawing with it is done.
void releaseTextTexture(const TextTexture& texture);
