// Losing the ship, respawning it and the end of the game.
#pragma once

// Respawns a ship that has been a wreck for over 0.6 s in an emptied arena, or ends the game.
void checkRespawn();
