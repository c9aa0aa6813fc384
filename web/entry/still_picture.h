// A paused game's picture changes only when something reaches it; until then nothing is drawn and
// the browser keeps showing the last picture, so a paused page costs next to no processor.
#pragma once

// True while the last picture drawn still shows the game: paused or on its final screen, nothing
// watched, no input waiting, and everything the picture is drawn from as it was.
bool pictureStill();

// The frame just drawn shows the game as it stands.
void notePictureDrawn();

// Something outside the game's state (a context given back) needs the picture drawn again.
void pictureChanged();

extern "C" {
// A call from the page changed what the picture shows: an asleep loop draws it at its next frame
// rather than when it next looks.
void wakeStillPicture();
}

// Stops the game's frame loop until the picture can change; call from a frame that found it still.
void sleepWhileStill();
