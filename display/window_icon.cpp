#include "display/window_icon.h"

#include <SDL.h>

#include <cstdio>

#include "core/data_folder.h"

static const int maxCandidates = 4;

void setWindowIcon() {
    char paths[maxCandidates][4096];
    int count = dataFolderCandidates(paths, maxCandidates);
    for (int k = 0; k < count; k++) {
        char file[4096 + 16];
        int length = snprintf(file, sizeof file, "%s%sicon.bmp", paths[k], *paths[k] ? "/" : "");
        if (length < 0 || length >= (int)sizeof file) continue;
        SDL_Surface* icon = SDL_LoadBMP(file);
        if (!icon) continue;
        // Pure magenta marks the see-through part; SDL builds the icon's mask from it.
        SDL_SetColorKey(icon, SDL_SRCCOLORKEY, SDL_MapRGB(icon->format, 255, 0, 255));
        SDL_WM_SetIcon(icon, nullptr);
        SDL_FreeSurface(icon);
        return;
    }
}
