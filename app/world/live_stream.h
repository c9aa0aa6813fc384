// A ranked game streamed to the world table as it is played: the recording's bytes, sent by a
// thread of their own so that a slow or lost server never holds up a frame.
#pragma once

#include <cstddef>
#include <string>

// The recording's bytes as they reach its file, at their place in it (the recorder's tap). Kept
// from the header on; the stream sends nothing until it is opened.
void keepLiveBytes(size_t at, const char* data, size_t length);

// From now on the bytes kept go to BASE under the ticket TOKEN, each bundle with NAME and, when the
// player has a key, its signature over the name and the token.
void openLiveStream(const std::string& base, const std::string& token, const std::string& name,
                    const std::string& publicKey = "", const std::string& signature = "");

// The game is over: waits at most SECONDS for the server to hold everything kept, then stops.
void finishLiveStream(double seconds);

// Stops at once, sending nothing more (a game left, not played out).
void dropLiveStream();
