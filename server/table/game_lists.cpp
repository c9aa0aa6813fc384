#include "server/table/game_lists.h"

#include <cstdio>

static AddOutcome outcomeOf(const KeptGame& kept) {
    AddOutcome out;
    out.added = kept.kept == Kept::Added;
    out.entry = kept.entry;
    out.rank = kept.rank;
    return out;
}

KeptInList addGame(Store& store, const TableEntry& entry, const std::string& replay, int64_t openKeep) {
    KeptGame kept = store.keepGame(entry, replay);
    if (kept.kept == Kept::TicketTaken) {
        // One ticket ranks one game; the second game it carried is still a verified game.
        TableEntry open = entry;
        open.list = GameList::Open;
        open.reason = "its ticket ranked another game";
        open.ticket.clear();
        kept = store.keepGame(open, replay);
        if (kept.kept == Kept::TicketTaken) throw StoreFault{"an open game was refused for its ticket"};
    }
    KeptInList out;
    static_cast<AddOutcome&>(out) = outcomeOf(kept);
    // Only a new open game can push one out; a game sent again changes nothing.
    if (out.added && out.entry.list == GameList::Open && openKeep > 0) out.droppedBytes = store.dropOpenPast(openKeep);
    return out;
}

std::string reviewReason(const TableEntry& entry, int inputChanges, const ReviewBounds& bounds) {
    std::string why;
    auto add = [&](const std::string& reason) { why += (why.empty() ? "" : "; ") + reason; };
    if (entry.wave >= bounds.wave) add("wave " + std::to_string(entry.wave));
    if (bounds.score > 0 && entry.score > bounds.score) add("score above " + std::to_string(bounds.score));
    // Counted over 10 s, so tenths are exact.
    if (bounds.inputRate > 0 && inputChanges > bounds.inputRate * 10) {
        char rate[64];
        snprintf(rate, sizeof rate, "%d.%d input changes a second", inputChanges / 10, inputChanges % 10);
        add(rate);
    }
    return why;
}
