// The heads-up display over the finished picture: gauges, spare lives, level and score.
#pragma once

void drawHud();

const int hudTextBufferSize = 100;  // characters

// Switches to HUD space: x and y from -100 to 100 across the window, whatever its size.
void beginHudSpace();

// Restores the matrices beginHudSpace found; GL_PROJECTION is left current.
void endHudSpace();

// Draws a number with its lower-left corner at a HUD anchor, one font pixel to a quarter unit.
void drawHudNumber(char* buffer, int value, float x, float y);
