// Text drawn through a texture made from the game font.
#pragma once

#include <GL/gl.h>
#include <SDL.h>

// The smallest power of two not below n; 1 for n of 1 or less.
int nextPowerOfTwo(int n);

// A new RGBA surface of the given size, laid out as GL_RGBA reads it, with the surface copied to
// its top left; null when it cannot be made.
SDL_Surface* copyToRgba(SDL_Surface* surface, int width, int height);

// Copies a surface into a new power-of-two RGBA texture, left bound; 0 when the copy image fails.
// texCoords receives left u, top v, right u and bottom v of the part holding the surface.
GLuint textureFromSurface(SDL_Surface* surface, float texCoords[4]);

// Draws a line of text with its lower-left corner at the current origin, in the current colour.
void drawText(const char* text);
