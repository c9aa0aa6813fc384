#include "core/clock.h"

#include "core/game_state.h"
#include "core/rule_events.h"

static TickSource tickSource = programTicks;

void setTickSource(TickSource source) { tickSource = source ? source : programTicks; }

TickSource currentTickSource() { return tickSource; }

static const double maxFrameStep = 0.1;  // seconds; a longer gap is a stall

float currentTime() { return (float)((double)tickSource() / 1000.0); }

// Samples the clock; a gap over 0.1 s becomes a zero step so nothing jumps after a stall, and a
// reading earlier than the last (a wall clock set back) a zero step so nothing runs backwards.
void GameState::updateFrameClock() {
    float now = currentTime();
    frameTime = now - lastTime;
    if (frameTime > maxFrameStep || frameTime < 0) frameTime = 0;
    lastTime = now;
}
