// The final screen over the standing world: the score, the best games, how to leave.
#pragma once

// Draws the final screen in HUD space from the game state; changes nothing in it.
void drawFinalScreen();
