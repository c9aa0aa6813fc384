// The world table's API as the game speaks it: tickets, commits and games, over HTTP with libcurl.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A seed of the server's choosing, and the signed token that proves it.
struct WorldTicket {
    std::string token;
    uint32_t seed = 0;
    std::string day;      // the day's ticket: its day, YYYY-MM-DD; else empty
    bool counts = false;  // the day's ticket: whether its game is the player's one of the day
};

// What the server said about a game sent to it, or why nothing was heard.
struct WorldAnswer {
    long status = 0;     // HTTP status; 0 when no answer came
    std::string list;    // "ranked" or "open"
    std::string reason;  // why it is open, or the refusal's error
    long rank = 0;
    std::string day;      // a game of the day: its day, YYYY-MM-DD
    bool counts = false;  // a game of the day: whether it is the player's one in the day's table
    std::string problem;  // no answer, or one that could not be read: why
};

// POST /api/tickets under BASE within the seconds given; false with why. The day's ticket, with the
// player's key (empty: none) and name, when day.
bool takeTicket(const std::string& base, double seconds, WorldTicket& ticket, std::string& why, bool day = false,
                const std::string& key = "", const std::string& name = "");

// POST /api/commits for the replay whose SHA-256 is digestHex: the answer's status (200 or 201 once
// committed), or 0 when none came; why when not committed.
long commitGame(const std::string& base, double seconds, const std::string& token, const std::string& digestHex,
                std::string& why);

// POST /api/games?name=NAME with the replay's bytes, signed by key (both empty: unsigned).
WorldAnswer sendGame(const std::string& base, double seconds, const std::string& name, const std::vector<char>& bytes,
                     const std::string& key = "", const std::string& sig = "");

// Lowercase hex of the SHA-256 of the bytes.
std::string sha256Hex(const std::vector<char>& bytes);

// Whether a token is one the game may put in a URL as it is.
bool isTicketToken(const std::string& token);

// A stream's connection, kept from one bundle to the next.
struct LiveLink {
    void* handle = nullptr;
    ~LiveLink();
};

// What the server said of a bundle of a game streamed as it is played.
struct LiveAnswer {
    long status = 0;        // 0 when no answer came
    long long have = -1;    // how much of the stream the server holds, when it said
    std::string error;      // a refusal's reason
    double retryAfter = 0;  // seconds, when the server asked to wait
    std::string problem;    // no answer, or one that could not be read
};

// POST /api/live?ticket=..&at=AT[&name=NAME[&key=KEY&sig=SIG]] with the stream's bytes from AT (none: only asks where
// the server's copy ends). ABANDON, asked as the request goes, gives it up when true.
LiveAnswer sendLiveBundle(LiveLink& link, const std::string& base, double seconds, const std::string& token,
                          size_t at, const std::string& name, const std::string& key, const std::string& sig,
                          const char* data, size_t length, bool (*abandon)());

// One GET, for watching: the status (0 when no answer came, and why), at most `most` bytes of
// body, and what a long poll sends back on its next request.
struct WorldFetch {
    long status = 0;
    std::string body;
    std::string problem;
    std::string lastModified, etag;  // as answered, for If-Modified-Since and If-None-Match
    long retryAfter = 0;             // seconds, when the answer gave them
};
WorldFetch worldGet(const std::string& url, double seconds, size_t most, const std::string& lastModified = "",
                    const std::string& etag = "");
