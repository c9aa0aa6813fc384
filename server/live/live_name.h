// Whether a name may stand on a live game: the one place that decides it.
#pragma once

#include <string>

// `key` and `sig` are the stream's own, as it sent them (either may be empty).
bool liveNameAllowed(const std::string& liveId, const std::string& name, const std::string& key,
                     const std::string& sig);
