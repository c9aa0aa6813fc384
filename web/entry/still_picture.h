// A paused game's picture changes only when something reaches it; until then nothing is drawn and
// the browser keeps showing the last picture.
#pragma once

// True while the last picture drawn still shows the game: paused, nothing watched, no input waiting,
// the calm view and the canvas as they were.
bool pictureStill();

// The frame just drawn shows the game as it stands.
void notePictureDrawn();

// Something outside the game's state (a context given back) needs the picture drawn again.
void pictureChanged();
