// The picture exactly as the first version of the game drew it, frozen here so that faster
// drawing code can be checked against it pixel for pixel. Nothing in the game calls it.
#pragma once

namespace reference {

// renderFrame() as it was: mirrored world, floor, direct world, HUD, then the swap.
void renderFrame();

}  // namespace reference
