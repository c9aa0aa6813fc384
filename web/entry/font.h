// The game font, put where the browser's text drawing finds it.
#pragma once

// Registers the preloaded Vera under the name the game opens it by; drawing waits for fontReady.
void registerGameFont();

// Nonzero once the font is loaded (or has failed to load, which is reported as an error).
int gameFontReady();

// Starts the game in the page (windowed) once its font can be drawn; false until then.
bool startGameOnceFontReady();
