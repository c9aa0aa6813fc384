#include "server/table/game_lists.h"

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
