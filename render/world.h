// Drawing the arena world: each function reads the game state and draws where the matrix stands.
#pragma once

// The ship, its shield and aim line, or its destruction burst.
void drawShip();

// Every bullet in flight as a green head and a cyan streak.
void drawBullets();

// Enemies, upgrade items and explosions in slots 0 to 99.
void drawEnemies();

// The arena's grid of lines, its outermost lines on the walls.
void drawGrid();

// The dark checkered floor over which the reflection shows dimmed.
void drawFloor();
