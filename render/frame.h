// One complete picture: mirrored world, floor, direct world, HUD, then the swap.
#pragma once

void renderFrame();
