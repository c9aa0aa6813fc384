#include "core/clock.h"

#include "core/game_state.h"
#include "core/rule_events.h"

static TickSource tickSource = programTicks;

void setTickSource(TickSource source) { tickSource = source ? source : programTicks; }

TickSource currentTickSource() { return tickSource; }

static const double maxFrameStep = 0.1;  // seconds; a longer gap is a stall

float currentTime() { return secondsOfTick(tickSource()); }

float secondsOfTick(Uint32 tick) { return (float)((double)tick / 1000.0); }

float frameStep(float now, float last) {
    float step = now - last;
    return step > maxFrameStep || step < 0 ? 0 : step;
}

// Samples the clock; a gap over 0.1 s becomes a zero step so nothing jumps after a stall, and a
// reading earlier than the last (a wall clock set back) a zero step so nothing runs backwards.
void GameState::updateFrameClock() {
    float now = currentTime();
    frameTime = frameStep(now, lastTime);
    lastTime = now;
}
