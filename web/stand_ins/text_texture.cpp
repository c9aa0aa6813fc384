// The browser's texts come from the web layer's atlas, each copied in once while the text cache
// keeps it; a text too large for the atlas gets a texture of its own, as natively.
#include "display/text_texture.h"

#include "display/text.h"
#include "web/layer/text_atlas.h"

TextTexture takeTextTexture(SDL_Surface* rendered) {
    TextTexture texture;
    if (findInAtlas(rendered, &texture.name, texture.texCoords)) return texture;
    SDL_Surface* image = copyToRgba(rendered, rendered->w, rendered->h);
    bool added = image && addToAtlas(rendered, image->w, image->h, image->pixels, &texture.name, texture.texCoords);
    if (image) SDL_FreeSurface(image);
    if (!added) texture.name = textureFromSurface(rendered, texture.texCoords);
    return texture;
}

void releaseTextTexture(const TextTexture& texture) {
    if (!isTextAtlas(texture.name)) glDeleteTextures(1, &texture.name);
}
