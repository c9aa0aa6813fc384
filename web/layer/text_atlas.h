// Rendered texts kept in one WebGL texture, each found again by the surface it was rendered to: the
// final screen draws some fifty texts a frame, and a texture made and uploaded for each of them
// every frame cost more than a whole frame of play.
#pragma once

#include <GL/gl.h>

// Where texts go in a texture: left to right in shelves as high as their tallest, a transparent
// pixel apart so that rounding at a text's edge never samples its neighbour.
struct Shelves {
    int width, height;
    int shelfY = 0, shelfHeight = 0, nextX = 0;
};

// The top left corner for a width x height image; emptied says everything placed before had to
// go to make room. False when the image is larger than the texture itself.
bool placeOnShelves(Shelves& shelves, int width, int height, int* x, int* y, bool* emptied);

// The texture and the text's part of it (left u, top v, right u, bottom v); false when the surface
// is not in the atlas.
bool findInAtlas(const void* surface, GLuint* texture, float texCoords[4]);

// Copies a width x height RGBA image of the surface in, making room by starting the atlas afresh
// when it is full; false when the image is larger than the atlas itself.
bool addToAtlas(const void* surface, int width, int height, const void* pixels, GLuint* texture,
                float texCoords[4]);

// The surface is being freed: its address may come back holding another text.
void forgetAtlasText(const void* surface);

// The context was lost: WebGL holds neither the texture nor anything in it.
void forgetTextAtlas();

// True for the atlas's own texture, which its users must not delete.
bool isTextAtlas(GLuint texture);
