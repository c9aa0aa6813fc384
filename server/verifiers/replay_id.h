// A game's name on the table: a SHA-256 as 64 lowercase hex digits (of what the game is, see
// checkReplayShape; tables from before named games by their replay's bytes, and those names stay).
#pragma once

#include <string>

std::string sha256Hex(const std::string& bytes);
bool looksLikeReplayId(const std::string& text);
