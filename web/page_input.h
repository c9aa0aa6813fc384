// The game's side of the page's own controls.
#pragma once

// Hands the pads to the page and sets the browser's stick layout; once, after the game has started.
void takePageInput();
