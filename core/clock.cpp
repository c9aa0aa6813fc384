#include "core/clock.h"

#include <cstdlib>

#include "core/game_state.h"
#include "core/rule_events.h"

static TickSource tickSource = programTicks;

void setTickSource(TickSource source) { tickSource = source ? source : programTicks; }

TickSource currentTickSource() { return tickSource; }

static const double maxFrameStep = 0.1;  // seconds; a longer gap is a stall

float currentTime() { return (float)((double)tickSource() / 1000.0); }

float randomUnit() { return (float)rand() * 4.656612873077393e-10f; }  // 2^-31

// Samples the clock; a gap over 0.1 s becomes a zero step so nothing jumps after a stall.
void GameState::updateFrameClock() {
    float now = currentTime();
    frameTime = now - lastTime;
    if (frameTime > maxFrameStep) frameTime = 0;
    lastTime = now;
}
