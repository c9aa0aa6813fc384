// One number for the whole state the rules keep, so that two runs of the same game can be compared
// at any moment: a replay carries these and its re-simulation must meet every one.
#pragma once

#include <cstdint>

uint64_t hashRulesState();

// The hash as replays of the first format carry it: without the generator and the fields the
// rules only read.
uint64_t hashRulesStateFirstFormat();
