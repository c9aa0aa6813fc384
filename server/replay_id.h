// A replay's name on the table: the SHA-256 of its bytes, as 64 lowercase hex digits.
#pragma once

#include <string>

std::string replayId(const std::string& bytes);
bool looksLikeReplayId(const std::string& text);
