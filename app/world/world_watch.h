// The native game watching a game played now at a world table (-watch URL or URL/ID): its
// recording so far caught up at once, then followed as the server hands out more.
#pragma once

#include <string>

#include "app/startup.h"

// Splits -watch's URL into the server's base and a game's id: the last part of the path when it is
// one (16 lowercase hexadecimal digits), else "" for the game with the highest score now.
void splitWatchUrl(const std::string& url, std::string& base, std::string& id);

// Whether the text is a live game's id the game may put in a URL as it is.
bool isLiveGameId(const std::string& text);

// Finds the game before a window opens (exit 1 with a line when there is none), then watches it in
// the window; ends with the watched game's score lines and its rank (exit 0), or at Escape.
[[noreturn]] void watchWorldGame(const LaunchOptions& options, int argc, char** argv);
