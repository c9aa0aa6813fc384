/*
 * Turns the command line into a ServerOptions, or into an exit code when the server should not
 * start. Arguments are read left to right, each option as --name VALUE or --name=VALUE. Options
 * that are plain whole numbers go through one table of bounds and targets, while addresses,
 * stores, URLs and fractional seconds have branches of their own. Defaults that depend on other
 * options are worked out last, once every argument has been read. The first bad argument stops the
 * parse, and fields set before it keep their new values.
 */
#include "server/options.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <arpa/inet.h>

#include "server/edge/live_fanout.h"
#include "server/store/store_name.h"

// The defaults in parentheses are plain text, not read from ServerOptions, so a changed default or
// a new option has to be written here too.
static const char usage[] =
    "Usage: tiltshot-server [OPTION]...\n"
    "The world table of tiltshot: takes replays, re-plays each with the game's rules, ranks them.\n"
    "\n"
    "  --listen ADDR:PORT            where to take requests (127.0.0.1:8080; port 0: any free one)\n"
    "  --db sqlite:PATH              the table in an SQLite file (sqlite:world-table.db)\n"
    "  --db postgresql://...         the table in PostgreSQL, shared by several servers\n"
    "  --web DIR                     also serve the browser build in DIR at /\n"
    "  --workers N                   verifier processes (one per processor)\n"
    "  --queue N                     submissions that may wait for a verifier (32); more get 503\n"
    "  --max-replay-bytes N          largest replay taken (4194304); larger get 413\n"
    "  --submissions-per-minute N    from one address (10); more get 429\n"
    "  --max-frames N                longest game taken, in frames (432000, two hours at 60 Hz)\n"
    "  --verify-seconds N            processor seconds one re-simulation may take (60)\n"
    "  --address-games N             games from one address with the verifiers at once (4);\n"
    "                                more get 429\n"
    "  --address-verify-seconds N    processor seconds of re-simulation one address may use in\n"
    "                                any 10 minutes (120); past them its games get 429\n"
    "  --read-timeout N              seconds a client may pause while sending (10)\n"
    "  --body-timeout N              seconds a client may take to send a replay (60)\n"
    "  --threads N                   request threads (queue + workers + 8)\n"
    "  --trust-proxy ADDR            the front proxy's address: from it alone, the client's address\n"
    "                                is taken from X-Real-IP (or X-Forwarded-For's last entry)\n"
    "  --tickets-per-minute N        tickets from one address (30), and as many commits; more\n"
    "                                get 429\n"
    "  --ranked-slack-ms N           how much shorter than the wall time from its ticket to its\n"
    "                                commit a ranked game's clock may be, besides 2 % of it (15000)\n"
    "  --ranked-stall-ms N           stalls and pauses together that may count towards that wall\n"
    "                                time (30000)\n"
    "  --review-wave N               a ranked game reaching wave N is held under review (101)\n"
    "  --review-score N              so is one scoring more than N (0: no bound)\n"
    "  --address-bytes-per-day N     bytes of games one address may have kept in any 24 hours\n"
    "                                (67108864); past them its new games get 429\n"
    "  --table-bytes N               bytes of replays the table keeps in all (68719476736); past\n"
    "                                them new games get 503\n"
    "  --min-free-bytes N            free disk beside an SQLite table below which /healthz answers\n"
    "                                503 (4 x --max-replay-bytes)\n"
    "  --live-games N                games streamed as they are played at once (1000; 0: none);\n"
    "                                more get 503\n"
    "  --live-address-games N        of them from one address (2); more get 429\n"
    "  --live-silence-ms N           a stream not heard from this long is closed (60000)\n"
    "  --live-bundle-bytes N         largest piece of a stream taken (65536); larger get 413\n"
    "  --live-bundles-per-second N   pieces one stream may send a second, on average (8)\n"
    "  --live-bytes-per-second N     bytes a stream may have sent for each second it has been\n"
    "                                open (16384)\n"
    "  --live-behind-ms N            how far a streamed game's clock may fall behind the wall\n"
    "                                since its ticket, past the least it has been (2000)\n"
    "  --watch-delay-ms N            how long after its arrival a live game is shown (5000)\n"
    "  --live-publish URL            publish live games to the front's nchan at URL/LIVEID\n"
    "                                (http://HOST:PORT/PATH); without it this server holds the\n"
    "                                watchers itself\n"
    "  --live-watchers N             watchers held at once without --live-publish (8); more get 503\n"
    "  --help                        show this and exit\n"
    "\n"
    "  tiltshot-server hide ID --reason TEXT [--db STORE]   take a game off the lists\n"
    "  tiltshot-server show ID [--reason TEXT] [--db STORE] bring it back\n"
    "  tiltshot-server review [--db STORE]                 list the games under review\n";

// Reads a decimal number within min and max, both included. Empty text, a leading sign, trailing
// characters as in "12x", overflow and values out of range all return false and leave value
// untouched.
static bool wholeNumber(const char* text, long min, long max, long& value) {
    if (!*text || *text == '-' || *text == '+') return false;
    // strtol reports overflow through errno but never clears it, so an old error would otherwise
    // refuse a good number.
    errno = 0;
    char* end = nullptr;
    long v = strtol(text, &end, 10);
    if (errno || *end || v < min || v > max) return false;
    value = v;
    return true;
}

// Returns 2 so that callers can print and leave in one statement. The two texts are joined with
// nothing between them, which is why the first usually ends in a space.
static int refuse(const char* what, const char* detail) {
    fprintf(stderr, "tiltshot-server: %s%s\nTry 'tiltshot-server --help'.\n", what, detail);
    return 2;
}

// Splits at the last colon, since an IPv6 address has colons itself: "[::1]:8080" gives host "::1"
// and port 8080. A missing host, as in ":8080", is refused. The options change only when both
// halves pass; whether the host is a real address is not checked here.
static bool parseListen(const std::string& text, ServerOptions& options) {
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    long port;
    if (!wholeNumber(text.c_str() + colon + 1, 0, 65535, port)) return false;
    options.host = host;
    options.port = (int)port;
    return true;
}

// Returns -1 when the server should go on, 0 after printing the help and 2 after a refusal. An
// option given twice keeps its last value.
int parseServerOptions(int argc, char** argv, ServerOptions& options) {
    // One whole-number option with its inclusive bounds. Each row sets exactly one of wide and
    // narrow, and a narrow row's max must fit an int because the value is cast to it.
    struct Limit {
        const char* name;
        long min, max;
        long* wide;
        int* narrow;
    };
    // These two fields are not written through the table directly but through long copies.
    // Starting from the current values keeps the defaults when the option is not given; the copies
    // go back after the loop.
    long frames = options.maxFrames;
    long bytes = (long)options.maxReplayBytes;
    // A new whole-number option needs only a row here to be parsed, bounded and known to the error
    // messages. Bounds such as 1L << 62 rely on a 64-bit long.
    Limit limits[] = {
        {"--workers", 1, 256, nullptr, &options.workers},
        {"--queue", 0, 100000, nullptr, &options.queue},
        {"--max-replay-bytes", 1024, 64L << 20, &bytes, nullptr},
        {"--submissions-per-minute", 1, 1000000, nullptr, &options.submissionsPerMinute},
        {"--max-frames", 1, 1L << 40, &frames, nullptr},
        {"--address-games", 1, 100000, nullptr, &options.addressGames},
        {"--read-timeout", 1, 3600, nullptr, &options.readTimeout},
        {"--body-timeout", 1, 3600, nullptr, &options.bodyTimeout},
        {"--threads", 1, 100000, nullptr, &options.threads},
        {"--tickets-per-minute", 1, 1000000, nullptr, &options.ticketsPerMinute},
        {"--ranked-slack-ms", 0, 3600000, &options.rankedSlackMs, nullptr},
        {"--ranked-stall-ms", 0, 3600000, &options.rankedStallMs, nullptr},
        {"--min-free-bytes", 1, 1L << 62, &options.minFreeBytes, nullptr},
        {"--address-bytes-per-day", 1, 1L << 62, &options.addressBytesPerDay, nullptr},
        {"--table-bytes", 1, 1L << 62, &options.tableBytes, nullptr},
        {"--review-wave", 1, 1000000, &options.reviewWave, nullptr},
        {"--review-score", 0, 1L << 62, &options.reviewScore, nullptr},
        {"--live-games", 0, 1000000, &options.liveGames, nullptr},
        {"--live-address-games", 1, 1000000, &options.liveAddressGames, nullptr},
        {"--live-silence-ms", 1000, 3600000, &options.liveSilenceMs, nullptr},
        {"--live-bundle-bytes", 256, 16L << 20, &options.liveBundleBytes, nullptr},
        {"--live-bundles-per-second", 1, 1000, &options.liveBundlesPerSecond, nullptr},
        {"--live-bytes-per-second", 1024, 1L << 30, &options.liveBytesPerSecond, nullptr},
        {"--live-behind-ms", 500, 600000, &options.liveBehindMs, nullptr},
        {"--watch-delay-ms", 0, 3600000, &options.watchDelayMs, nullptr},
        {"--live-watchers", 0, 10000, nullptr, &options.liveWatchers},
    };
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            fputs(usage, stdout);
            return 0;
        }
        std::string value;
        size_t equals = arg.find('=');
        // Only the first equals sign splits, so "--db=sqlite:a=b.db" keeps "sqlite:a=b.db" as its
        // value.
        if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = arg.substr(equals + 1);
            arg = arg.substr(0, equals);
        } else if (arg.rfind("--", 0) == 0) {
            if (i + 1 >= argc) {
                // Reached when the last argument has no value; the list only chooses between the
                // two messages. Options outside the table are named by hand, so a new one of that
                // kind belongs here as well.
                bool known = arg == "--listen" || arg == "--db" || arg == "--web" || arg == "--verify-seconds" ||
                             arg == "--address-verify-seconds" || arg == "--trust-proxy" || arg == "--live-publish";
                for (const Limit& l : limits) known = known || arg == l.name;
                return known ? refuse("option needs a value: ", arg.c_str()) : refuse("unknown option: ", arg.c_str());
            }
            // Takes the next argument whatever it looks like, and moves i past it so that the loop
            // does not read it as an option.
            value = argv[++i];
        } else {
            return refuse("unexpected argument: ", arg.c_str());
        }
        if (arg == "--listen") {
            if (!parseListen(value, options)) return refuse("--listen wants ADDR:PORT, not ", value.c_str());
        } else if (arg == "--db") {
            // rfind with position 0 is a prefix test. Only the scheme is checked here; main finds
            // out later whether the store opens.
            if (value.rfind("sqlite:", 0) != 0 && value.rfind("postgresql://", 0) != 0 &&
                value.rfind("postgres://", 0) != 0)
                return refuse("--db wants sqlite:PATH or postgresql://..., not ", refusedStoreName(value).c_str());
            if (value == "sqlite:") return refuse("--db sqlite: needs a file path", "");
            options.db = value;
        } else if (arg == "--verify-seconds" || arg == "--address-verify-seconds") {
            char* end = nullptr;
            double seconds = strtod(value.c_str(), &end);
            // The range is written as a negated "inside" test because strtod accepts "nan", for
            // which every comparison is false; this form refuses it. Empty text needs its own
            // test, as strtod then leaves end on the closing zero.
            if (value.empty() || *end || !(seconds >= 0.01 && seconds <= 86400))
                return refuse((arg + " wants a number of seconds from 0.01 to 86400, not ").c_str(), value.c_str());
            (arg == "--verify-seconds" ? options.verifySeconds : options.addressVerifySeconds) = seconds;
        } else if (arg == "--live-publish") {
            std::string host, path;
            int port;
            // The parts are parsed only to check the URL; the text is kept whole.
            if (!parseLivePublishUrl(value, host, port, path))
                return refuse("--live-publish wants http://HOST:PORT/PATH, not ", value.c_str());
            options.livePublish = value;
        } else if (arg == "--web") {
            if (value.empty()) return refuse("--web needs a folder", "");
            options.webDir = value;
        } else if (arg == "--trust-proxy") {
            // Written as the connection's address will read: ::0001 and ::1 are one proxy.
            unsigned char raw[16];
            char text[INET6_ADDRSTRLEN];
            // A colon can occur only in an IPv6 address, so it decides the family. The 16 bytes of
            // raw hold either kind.
            int family = value.find(':') == std::string::npos ? AF_INET : AF_INET6;
            if (inet_pton(family, value.c_str(), raw) != 1 || !inet_ntop(family, raw, text, sizeof text))
                return refuse("--trust-proxy wants an IP address, not ", value.c_str());
            options.trustProxy = text;
        } else {
            const Limit* limit = nullptr;
            for (const Limit& l : limits)
                if (arg == l.name) limit = &l;
            // An unknown option that was followed by a value ends up here, after every named
            // branch and table row has failed to match.
            if (!limit) return refuse("unknown option: ", arg.c_str());
            long v;
            if (!wholeNumber(value.c_str(), limit->min, limit->max, v)) {
                // Gives, for example, "--queue wants a whole number from 0 to 100000, not 'x'".
                std::string detail = arg + " wants a whole number from " + std::to_string(limit->min) + " to " +
                                     std::to_string(limit->max) + ", not '" + value + "'";
                return refuse(detail.c_str(), "");
            }
            if (limit->wide) *limit->wide = v;
            if (limit->narrow) *limit->narrow = (int)v;
        }
    }
    options.maxFrames = frames;
    options.maxReplayBytes = (size_t)bytes;
    // Zero stands for "not chosen", and the table's minimum of 1 keeps it from being asked for.
    // hardware_concurrency may itself return 0 when the count is unknown, hence the floor of 1.
    if (options.workers == 0) options.workers = std::max(1u, std::thread::hardware_concurrency());
    // Has to follow the line above, since it uses the final worker count: a queue of 32 with 4
    // workers gives 44 threads.
    if (options.threads == 0) options.threads = options.queue + options.workers + 8;
    return -1;
}
