// The picture drawn at the pixels its box takes on the screen rather than 640x480 stretched.
#pragma once

// Before each frame: the canvas takes the size the page asks for (its box times the device pixel
// ratio, within the page's cap, 4:3), and the game draws on all of it.
void fitDrawingToPage();
// The canvas's own size, which the game's viewport is set to.
void canvasSize(int& width, int& height);
