/*
 * Picks the store for live games by the URL's prefix and turns stream states into names and back.
 */
#include "server/store/live_store.h"

std::unique_ptr<LiveStore> openLiveStore(const std::string& url, std::string& error) {
    // The 7 characters of "sqlite:" are dropped, so "sqlite:a.db" opens "a.db"; a PostgreSQL URL
    // is passed on whole.
    if (url.rfind("sqlite:", 0) == 0) return openSqliteLiveStore(url.substr(7), error);
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) return openPostgresLiveStore(url, error);
    error = "the store must be sqlite:PATH or postgresql://…";
    return nullptr;
}

const char* liveStateName(LiveState state) {
    return state == LiveState::Live ? "live" : state == LiveState::Ended ? "ended" : "cut";
}

// An unknown name reads as Cut, so it never makes a stream live.
LiveState liveStateNamed(const std::string& name) {
    return name == "live" ? LiveState::Live : name == "ended" ? LiveState::Ended : LiveState::Cut;
}
