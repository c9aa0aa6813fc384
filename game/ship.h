// Ship motion and stick aiming.
#pragma once

// Turns the aiming stick into the firing direction while the aim follows the stick.
void aimShipByStick();

// Moves the ship by its velocity and, while it is alive, keeps it inside the walls.
void moveShip();
