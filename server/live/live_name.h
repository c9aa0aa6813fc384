// Whether a name may stand on a live game: the one place that decides it.
#pragma once

#include <string>

struct ServerContext;

// Why the stream may not go under `name` (as sent), or "" when it may. A name a key holds needs
// that key's signature over the name and the stream's ticket token; on success `key` is left in
// its one spelling, as the table binds it. `status`: 400 for a key or signature not in shape, else 403.
std::string liveNameRefusal(ServerContext& context, const std::string& token, const std::string& name,
                            std::string& key, const std::string& sig, int& status);
