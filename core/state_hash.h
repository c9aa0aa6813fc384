// One number for the whole state the rules keep, so that two runs of the same game can be compared
// at any moment: a replay carries these and its re-simulation must meet every one.
#pragma once

#include <cstdint>

uint64_t hashRulesState();
