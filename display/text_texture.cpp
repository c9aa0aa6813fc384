/*
 * Pairs each texture made by textureFromSurface with its deletion; glDeleteTextures ignores the
 * name 0 of a failed copy.
 */
#include "display/text_texture.h"

#include "display/text.h"

TextTexture takeTextTexture(SDL_Surface* rendered) {
    TextTexture texture;
    texture.name = textureFromSurface(rendered, texture.texCoords);
    return texture;
}

void releaseTextTexture(const TextTexture& texture) { glDeleteTextures(1, &texture.name); }
