// Text kept as rendered, and its measured size, while it stays the same: the browser draws and
// measures each text through a canvas, and the HUD and the final screen ask for the same texts
// every frame.
#include <SDL.h>
#include <SDL_ttf.h>

#include <string>
#include <vector>

#include "web/layer/platform.h"
#include "web/layer/text_atlas.h"

#undef TTF_RenderText_Solid
#undef TTF_SizeText
#undef SDL_FreeSurface
#undef TTF_CloseFont

// The final screen shows up to 47 texts at once (ten rows of four or five, five lines) over the
// HUD's two; a cache smaller than a frame's texts would render every one of them every frame.
static const size_t keptTexts = 64;

struct KeptText {
    TTF_Font* font;
    std::string text;
    Uint32 colour;  // r, g, b, unused packed
    SDL_Surface* surface;
    unsigned long lastUse;  // in requests
};

static std::vector<KeptText> kept;
static unsigned long requests = 0;

// The final screen measures each of its right-aligned and centred texts every frame.
static const size_t keptSizes = 128;

struct KeptSize {
    TTF_Font* font;
    std::string text;
    int w, h;
};

static std::vector<KeptSize> sizes;

// A text's surface freed, and its place in the atlas with it: the address may come back holding
// another text.
static void freeText(SDL_Surface* surface) {
    forgetAtlasText(surface);
    SDL_FreeSurface(surface);
}

// The colour as one number for comparing.
static Uint32 packColour(SDL_Color c) { return (Uint32)c.r << 24 | (Uint32)c.g << 16 | (Uint32)c.b << 8 | c.unused; }

extern "C" SDL_Surface* webRenderTextSolid(TTF_Font* font, const char* text, SDL_Color colour) {
    requests++;
    Uint32 packed = packColour(colour);
    for (KeptText& k : kept)
        if (k.font == font && k.colour == packed && k.text == text) {
            k.lastUse = requests;
            return k.surface;
        }
    SDL_Surface* surface = TTF_RenderText_Solid(font, text, colour);
    if (!surface) return nullptr;
    if (kept.size() == keptTexts) {
        size_t oldest = 0;
        for (size_t i = 1; i < kept.size(); i++)
            if (kept[i].lastUse < kept[oldest].lastUse) oldest = i;
        freeText(kept[oldest].surface);
        kept.erase(kept.begin() + (long)oldest);
    }
    kept.push_back(KeptText{font, text, packed, surface, requests});
    return surface;
}

extern "C" void webFreeSurface(SDL_Surface* surface) {
    // A kept text is freed when it leaves the cache, not by its caller.
    for (const KeptText& k : kept)
        if (k.surface == surface) return;
    freeText(surface);
}

extern "C" void webCloseFont(TTF_Font* font) {
    // Another font may later be opened at the same address.
    for (size_t i = kept.size(); i-- > 0;)
        if (kept[i].font == font) {
            freeText(kept[i].surface);
            kept.erase(kept.begin() + (long)i);
        }
    for (size_t i = sizes.size(); i-- > 0;)
        if (sizes[i].font == font) sizes.erase(sizes.begin() + (long)i);
    TTF_CloseFont(font);
}

extern "C" int webSizeText(TTF_Font* font, const char* text, int* w, int* h) {
    for (const KeptSize& k : sizes)
        if (k.font == font && k.text == text) {
            if (w) *w = k.w;
            if (h) *h = k.h;
            return 0;
        }
    int measuredW = 0, measuredH = 0;
    if (TTF_SizeText(font, text, &measuredW, &measuredH) != 0) return -1;
    // Few texts are ever measured; starting afresh when full keeps this simple.
    if (sizes.size() == keptSizes) sizes.clear();
    sizes.push_back(KeptSize{font, text, measuredW, measuredH});
    if (w) *w = measuredW;
    if (h) *h = measuredH;
    return 0;
}
