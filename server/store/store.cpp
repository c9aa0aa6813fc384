/*
 * Picks a store by its URL's prefix, and holds what the SQLite store relies on to write and read
 * an entry's list and to hide or show it.
 */
#include "server/store/store.h"

std::unique_ptr<Store> openStore(const std::string& url, std::string& error) {
    // Searching back from position 0 matches only a prefix; "sqlite:" is 7 characters, so
    // sqlite:games.db opens games.db.
    if (url.rfind("sqlite:", 0) == 0) return openSqliteStore(url.substr(7), error);
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0)
        return openPostgresStore(url, error);
    error = "the store must be sqlite:PATH or postgresql://…";
    return nullptr;
}

// The SQLite store keeps these texts in its rows and its SQL spells out 'open', so a changed text
// no longer matches games already kept.
const char* listName(GameList list) {
    return list == GameList::Ranked ? "ranked" : list == GameList::Review ? "under review"
                                    : list == GameList::Day  ? "day"
                                                             : "open";
}

void settled(TableEntry& entry, bool hidden) {
    entry.hidden = hidden;
    // Hiding leaves the list alone, so a game hidden while under review still becomes ranked when
    // shown later.
    if (!hidden && entry.list == GameList::Review) entry.list = GameList::Ranked;
}

// Must mirror listName; a text it doesn't know reads as Open.
GameList listNamed(const std::string& name) {
    return name == "ranked" ? GameList::Ranked : name == "under review" ? GameList::Review
                                : name == "day"                       ? GameList::Day
                                                                      : GameList::Open;
}
