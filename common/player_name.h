// The name a player gives a game on the world table.
#pragma once

#include <string>

// `raw` trimmed of white space at both ends into `name`, when it is valid UTF-8 of 1 to 16
// characters with nothing a reader cannot see: no control, format (bidi, zero-width) or other
// invisible characters. False when it is not such a name.
bool acceptPlayerName(const std::string& raw, std::string& name);
