// The heads-up display over the finished picture: gauges, spare lives, level and score.
#pragma once

void drawHud();
