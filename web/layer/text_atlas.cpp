#include "web/layer/text_atlas.h"

#include <GLES2/gl2.h>

#include <vector>

#include "web/layer/gl11/calls.h"

// Room for the final screen's texts at the game's font size, with some over for changes.
static const int atlasWidth = 2048, atlasHeight = 512;

struct Place {
    const void* surface;
    int x, y, width, height;
};

struct Atlas {
    GLuint texture = 0;
    std::vector<Place> places;  // no more than the text cache keeps, and the texts of one frame
    Shelves shelves{atlasWidth, atlasHeight};
};

static Atlas atlas;

static void coordsOf(const Place& p, float texCoords[4]) {
    texCoords[0] = (float)p.x / atlasWidth;
    texCoords[1] = (float)p.y / atlasHeight;
    texCoords[2] = (float)(p.x + p.width) / atlasWidth;
    texCoords[3] = (float)(p.y + p.height) / atlasHeight;
}

bool findInAtlas(const void* surface, GLuint* texture, float texCoords[4]) {
    for (const Place& p : atlas.places)
        if (p.surface == surface) {
            *texture = atlas.texture;
            coordsOf(p, texCoords);
            return true;
        }
    return false;
}

// The texture made and cleared; through the renderer's calls, so that its batches see the binding.
static void makeAtlasTexture() {
    glGenTextures(1, &atlas.texture);
    webBindTexture(GL_TEXTURE_2D, atlas.texture);
    webTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    webTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    webTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    webTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // WebGL fills a texture made without pixels with transparent black.
    webTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, atlasWidth, atlasHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
}

bool placeOnShelves(Shelves& s, int width, int height, int* x, int* y, bool* emptied) {
    const int gap = 1;
    *emptied = false;
    if (width > s.width || height > s.height) return false;
    if (s.nextX + width > s.width) {
        s.shelfY += s.shelfHeight + gap;
        s.shelfHeight = 0;
        s.nextX = 0;
    }
    if (s.shelfY + height > s.height) {
        s = Shelves{s.width, s.height};
        *emptied = true;
    }
    *x = s.nextX;
    *y = s.shelfY;
    s.nextX += width + gap;
    if (height > s.shelfHeight) s.shelfHeight = height;
    return true;
}

bool addToAtlas(const void* surface, int width, int height, const void* pixels, GLuint* texture,
                float texCoords[4]) {
    Place place{surface, 0, 0, width, height};
    bool emptied = false;
    if (!placeOnShelves(atlas.shelves, width, height, &place.x, &place.y, &emptied)) return false;
    if (emptied) atlas.places.clear();
    if (!atlas.texture) makeAtlasTexture();
    webBindTexture(GL_TEXTURE_2D, atlas.texture);
    // The renderer sends what was drawn before the copy, so texts drawn earlier in this frame keep
    // their pixels even where the copy goes over them.
    webTexSubImage2D(GL_TEXTURE_2D, 0, place.x, place.y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    forgetAtlasText(surface);
    atlas.places.push_back(place);
    *texture = atlas.texture;
    coordsOf(place, texCoords);
    return true;
}

void forgetAtlasText(const void* surface) {
    for (size_t i = 0; i < atlas.places.size(); i++)
        if (atlas.places[i].surface == surface) {
            atlas.places[i] = atlas.places.back();
            atlas.places.pop_back();
            return;
        }
}

void forgetTextAtlas() { atlas = Atlas(); }

bool isTextAtlas(GLuint texture) { return texture != 0 && texture == atlas.texture; }
