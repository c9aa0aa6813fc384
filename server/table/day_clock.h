// The server's clock for days and tickets: the wall clock, moved by TILTSHOT_SERVER_CLOCK_OFFSET_MS
// when the tests set it, so they can let a day pass without waiting for one.
#pragma once

#include <cstdint>
#include <string>

const int64_t msPerDay = 86400000;

// ms since the Unix epoch.
int64_t serverNowMs();
// "YYYY-MM-DD" of the UTC day holding `ms`.
std::string dayOf(int64_t ms);
// The first ms of a day written "YYYY-MM-DD"; false when the text is not a day in that form.
bool dayStartMs(const std::string& day, int64_t& start);
