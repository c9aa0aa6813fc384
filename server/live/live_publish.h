// Where a live game goes after each checked bundle and at its end: to its watchers, once the
// publisher wires them. By default nowhere.
#pragma once

#include <cstdint>
#include <string>

struct LiveEnd {
    bool cut = false;
    std::string reason;  // why it was cut
    std::string game;    // the entry made, when it ended with one
    int64_t rank = 0;
    std::string list;
    int64_t score = 0, wave = 0;
};

struct LivePublisher {
    virtual ~LivePublisher() = default;
    // Bytes [at, at + bytes.size()) of the live game, checked and kept, arrived at `arrivedMs`.
    virtual void checked(const std::string& liveId, int64_t at, const std::string& bytes, int64_t arrivedMs) {
        (void)liveId, (void)at, (void)bytes, (void)arrivedMs;
    }
    // The game ended (with its entry, if one was made) or was cut.
    virtual void ended(const std::string& liveId, const LiveEnd& end) { (void)liveId, (void)end; }
    // How many watch it now.
    virtual int64_t watchers(const std::string& liveId) {
        (void)liveId;
        return 0;
    }
};
