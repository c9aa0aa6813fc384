// The final screen over the standing world: the score, the best games, how to leave.
#pragma once

#include "display/hud.h"

// Draws the final screen in HUD space from the game state; changes nothing in it.
void drawFinalScreen();

// One of the final screen's lines besides its title and rows, as drawn: its lower edge's height in
// HUD units, whether it has the larger size, and its look ("title", "best", "row" or "warn").
struct FinalLine {
    float y;
    bool large;
    const char* look;
    char text[hudTextBufferSize];
};
const int finalLinesMost = 5;

// The lines the final screen shows besides its title and rows, top to bottom; answers how many.
int listFinalLines(FinalLine lines[finalLinesMost]);
