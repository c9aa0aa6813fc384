// Live games as they stream in: each stream's row and its bytes, kept before a bundle is
// acknowledged, so a restarted server (or another one on the same store) carries on from here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class LiveState { Live, Ended, Cut };
const char* liveStateName(LiveState state);
LiveState liveStateNamed(const std::string& name);

struct LiveRecord {
    std::string id;        // the live id: 16 lowercase hex digits
    std::string ticket;    // the ticket's id
    uint32_t seed = 0;
    int64_t issued = 0;    // the ticket's, ms since the Unix epoch
    std::string address;   // the owner: no other address may stream to it
    std::string name, key, sig;  // the player's name and, untouched, what may vouch for it
    LiveState state = LiveState::Live;
    std::string reason;    // why it was cut
    bool pacing = false;   // cut for its pace: the game, once sent, lists open
    std::string game;      // the entry made at its end
    int64_t rank = 0;
    std::string list;
    int64_t have = 0;      // bytes kept
    int64_t score = 0;
    int64_t wave = 0;
    int64_t playedMs = 0;  // the game's clock so far
    int64_t lagBaseMs = INT64_MAX;  // the least the game has been behind the wall (pacing's
                                    // baseline); INT64_MAX until its clock is first read
    int64_t opened = 0;    // ms since the Unix epoch: first bundle
    int64_t updated = 0;   // last bundle taken
};

struct LiveStore {
    virtual ~LiveStore() = default;
    // The stream's row: `fresh` kept when there is none yet (created), else the one there.
    virtual LiveRecord open(const LiveRecord& fresh, bool& created) = 0;
    virtual bool find(const std::string& id, LiveRecord& record) = 0;
    // The stream's bytes as kept.
    virtual std::string bytes(const std::string& id) = 0;
    // How many of them had arrived by `arrivedBy` (ms).
    virtual int64_t heldBy(const std::string& id, int64_t arrivedBy) = 0;
    // Keeps `bytes` at `at` (arrived at progress.updated) with the row's progress, only while the stream is live and holds
    // exactly `at` bytes; false when another request got there first.
    virtual bool append(const LiveRecord& progress, int64_t at, const std::string& bytes) = 0;
    // Ends or cuts a live stream (state, reason, pacing, game, rank, list, updated); false when it
    // was no longer live.
    virtual bool settle(const LiveRecord& record) = 0;
    // Live streams heard from since `since` (ms), best score first; `address` non-empty: its own.
    virtual std::vector<LiveRecord> live(int64_t since, const std::string& address, int most) = 0;
    virtual int64_t countLive(int64_t since, const std::string& address) = 0;
    // The stream of a ticket, if any.
    virtual bool findByTicket(const std::string& ticket, LiveRecord& record) = 0;
    // Live streams silent since before `before`: cut with `reason`; how many.
    virtual int64_t closeSilent(int64_t before, const std::string& reason) = 0;
    // Bytes of streams settled before `before`, which nothing reads any more; rows stay.
    virtual int64_t dropSettledBytes(int64_t before) = 0;
};

std::unique_ptr<LiveStore> openLiveStore(const std::string& url, std::string& error);
std::unique_ptr<LiveStore> openSqliteLiveStore(const std::string& path, std::string& error);
std::unique_ptr<LiveStore> openPostgresLiveStore(const std::string& url, std::string& error);
