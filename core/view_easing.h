// The view values that follow the game: floor depth, world tilts, camera height.
#pragma once

// Moves the mirror floor toward 0.3 units per enemy left.
void easeFloorDepth();

// Tilts the world toward the ship's side, or back to level while it is a wreck.
void easeTilts();

// Moves the camera toward the height that frames the arena.
void easeCameraHeight();
