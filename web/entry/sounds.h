// The game's sound files, made in the page by the game's own generator instead of downloaded.
#pragma once

// Writes the five sound files where the game opens them; call before the game starts.
void makeGameSounds();
