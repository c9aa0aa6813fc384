#include "server/live/live_name.h"

// Any valid name, for now: nothing yet lets a player prove a name is theirs.
bool liveNameAllowed(const std::string&, const std::string&, const std::string&, const std::string&) { return true; }
