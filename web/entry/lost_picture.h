// The browser may take the WebGL context away (a GPU reset, too many pages drawing) and give it back.
#pragma once

// Listens for the canvas's context being lost and given back; call before the game starts.
void watchForLostPicture();

// True from the context's loss until it is given back and everything on it made again.
bool pictureLost();

// How many times a context was given back: a picture drawn on an earlier one is gone.
unsigned picturesGivenBack();
