/*
 * Carries out the operator's commands on games already in the table: runReview lists those held
 * under review, runModeration hides one or shows it again. Each reads its arguments to the end
 * before openExisting touches the store, so a mistyped command changes nothing. Messages and the
 * record of a change go to stderr, while the list and the help go to stdout, where they can be
 * piped. Faults in the command line pass through refuse, which relies on `command` having been set
 * first.
 */
#include "server/table/moderation.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "server/store/old_games.h"
#include "server/options.h"
#include "server/verifiers/replay_id.h"
#include "server/store/store.h"
#include "server/store/store_name.h"

// In bytes, not characters: a reason in UTF-8 with two-byte letters gets 250 of them.
static const size_t longestReason = 500;

static const char usage[] =
    "Usage: tiltshot-server hide ID --reason TEXT [--db STORE]\n"
    "       tiltshot-server show ID [--reason TEXT] [--db STORE]\n"
    "Takes a game off the world table's lists, or brings it back; its replay is kept either way.\n";

// The subcommand that refuse names in its --help hint; each run function sets it before it reads
// an argument.
static const char* command = "hide";

// Returns the exit status for a command line fault, so that a caller can print and leave in one
// statement.
static int refuse(const std::string& what) {
    fprintf(stderr, "tiltshot-server: %s\nTry 'tiltshot-server %s --help'.\n", what.c_str(), command);
    return 2;
}

// One line of the log each: nothing that could end it or pass for another.
static bool printableReason(const std::string& text) {
    if (text.empty() || text.size() > longestReason) return false;
    // Unsigned matters here: where char is signed, the bytes of UTF-8 letters would be negative,
    // count as below 0x20 and be refused.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

// Opening would make an empty table: a mistyped path is told, not created.
static std::unique_ptr<Store> openExisting(const std::string& db) {
    // Only an SQLite store is a file that can be looked for; any other goes straight to openStore,
    // which reports its own error.
    if (db.rfind("sqlite:", 0) == 0) {
        struct stat st;
        // 7 is the length of "sqlite:", leaving the bare path.
        if (stat(db.c_str() + 7, &st) != 0) {
            fprintf(stderr, "tiltshot-server: there is no table in %s\n", storeName(db).c_str());
            return nullptr;
        }
    }
    std::string error;
    std::unique_ptr<Store> store = openStore(db, error);
    if (!store)
        fprintf(stderr, "tiltshot-server: cannot open the table in %s: %s\n", storeName(db).c_str(), error.c_str());
    return store;
}

int runReview(int argc, char** argv) {
    command = "review";
    std::string db = ServerOptions().db;
    // argv[0] is the program and argv[1] the subcommand, so options begin at 2.
    for (int i = 2; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            fputs("Usage: tiltshot-server review [--db STORE]\n"
                  "Lists the ranked games held under review, to be shown (ranked) or hidden:\n"
                  "id, name, score, wave, date and why it is held, tab-separated.\n",
                  stdout);
            return 0;
        }
        if (arg != "--db") return refuse("unknown argument: " + arg);
        if (i + 1 >= argc) return refuse("option needs a value: " + arg);
        db = argv[++i];
    }
    std::unique_ptr<Store> store = openExisting(db);
    if (!store) return 1;
    try {
        // Asks for at most 100 games; the rest come into view as these are shown or hidden.
        for (const TableEntry& e : store->topGames(100, GameList::Review))
            printf("%s\t%s\t%lld\t%d\t%s\t%s\n", e.id.c_str(), e.name.c_str(), (long long)e.score, e.wave,
                   e.date.c_str(), e.reason.c_str());
    } catch (const StoreFault& fault) {
        fprintf(stderr, "tiltshot-server: the store failed: %s\n", fault.what.c_str());
        return 1;
    }
    return 0;
}

int runModeration(int argc, char** argv) {
    bool hide = strcmp(argv[1], "hide") == 0;
    command = hide ? "hide" : "show";
    std::string id, reason, db = ServerOptions().db;
    bool reasonGiven = false;
    for (int i = 2; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            fputs(usage, stdout);
            return 0;
        }
        if (arg == "--reason" || arg == "--db") {
            if (i + 1 >= argc) return refuse("option needs a value: " + arg);
            (arg == "--db" ? db : reason) = argv[++i];
            // Noted apart from the text, so that `show ID --reason ""` is refused as an empty
            // reason and not given the default one.
            reasonGiven = reasonGiven || arg == "--reason";
        } else if (arg.rfind("--", 0) == 0) {
            return refuse("unknown option: " + arg);
        } else if (id.empty()) {
            // An argument with a single dash lands here too, and is then refused for not looking
            // like an id.
            id = arg;
        } else {
            return refuse("one game at a time: " + arg);
        }
    }
    if (id.empty()) return refuse(std::string(hide ? "hide" : "show") + " needs a game's id");
    if (!looksLikeReplayId(id)) return refuse("a game's id is 64 lowercase hex digits, not " + id);
    if (hide && !reasonGiven) return refuse("hide needs --reason TEXT: the log keeps why");
    if (!reasonGiven) reason = "shown again";
    if (!printableReason(reason))
        return refuse("--reason wants 1 to " + std::to_string(longestReason) + " bytes without control characters");
    std::unique_ptr<Store> store = openExisting(db);
    if (!store) return 1;
    TableEntry entry;
    try {
        nameOldGames(*store);
        // setHidden fills `entry`, from which the line below takes the name and score it logs.
        if (!store->setHidden(id, hide, reason, entry)) {
            fprintf(stderr, "tiltshot-server: there is no game %s in %s\n", id.c_str(), storeName(db).c_str());
            // Its own status, so a script can tell a wrong id from a store that failed (1).
            return 3;
        }
    } catch (const StoreFault& fault) {
        fprintf(stderr, "tiltshot-server: the store failed: %s\n", fault.what.c_str());
        return 1;
    }
    fprintf(stderr, "tiltshot-server: %s game %s (%s, %lld points): %s\n", hide ? "hid" : "showed", entry.id.c_str(),
            entry.name.c_str(), (long long)entry.score, reason.c_str());
    return 0;
}
