// Enemies and upgrade items: explosions, life time, flight, contact and walls.
#pragma once

// Destroys an enemy where it stands; its slot shows an explosion for 0.1 s.
void destroyEnemy(int slot);

// Advances every enemy slot by one frame.
void moveEnemies();
