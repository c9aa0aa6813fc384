// tiltshot-server: the world table. Takes replays over HTTP, re-plays each with the game's own
// rules in a pool of verifier processes, keeps the games that agree and ranks them.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "server/edge/http_server.h"
#include "server/edge/live_fanout.h"
#include "server/fanout_publisher.h"
#include "server/live/live_games.h"
#include "server/live/live_sweep.h"
#include "server/table/moderation.h"
#include "server/store/old_games.h"
#include "server/options.h"
#include "server/edge/static_files.h"
#include "server/store/store_name.h"
#include "server/verifiers/verifier_pool.h"

// Picks what this process will be from its first argument: a verifier worker, a moderation command
// or the server itself. As the server it reads the options, opens the stores, brings older rows up
// to date, and then starts the verifier pool, the live fanout and the sweep before serveHttp takes
// over. The parts share one ServerContext holding plain pointers to objects that main owns, so
// these must outlive every thread using them. A start-up step that reports failure ends the
// process with status 1.
int main(int argc, char** argv) {
    // This program started again by the pool as one of its verifiers.
    if (argc == 3 && strcmp(argv[1], "--verifier") == 0) return runVerifierWorker(atol(argv[2]));

    // These words have to be caught before parseServerOptions, which refuses an argument without
    // leading dashes.
    if (argc >= 2 && (strcmp(argv[1], "hide") == 0 || strcmp(argv[1], "show") == 0)) return runModeration(argc, argv);
    if (argc >= 2 && strcmp(argv[1], "review") == 0) return runReview(argc, argv);

    ServerContext context;
    int status = parseServerOptions(argc, argv, context.options);
    // Zero (help shown) and 2 (refused) are exit codes; -1 alone lets the server start.
    if (status >= 0) return status;
    const ServerOptions& o = context.options;
    // Before any thread: every thread started later has them blocked, and one waits for them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the client has closed then fails with EPIPE instead of ending the
    // process.
    signal(SIGPIPE, SIG_IGN);

    std::string error;
    if (!o.webDir.empty()) {
        context.webRoot = resolveWebRoot(o.webDir, error);
        if (context.webRoot.empty()) {
            fprintf(stderr, "tiltshot-server: %s\n", error.c_str());
            return 1;
        }
    }
    std::unique_ptr<Store> store = openStore(o.db, error);
    if (!store) {
        fprintf(stderr, "tiltshot-server: cannot open the table in %s: %s\n", storeName(o.db).c_str(), error.c_str());
        return 1;
    }
    std::unique_ptr<DayAndNameStore> days = openDayAndNameStore(o.db, error);
    if (!days) {
        fprintf(stderr, "tiltshot-server: cannot open the day's table in %s: %s\n", storeName(o.db).c_str(),
                error.c_str());
        return 1;
    }
    context.days = days.get();
    try {
        // Works through batches of 100 until no unnamed game is left, so a later start with
        // nothing new to name passes straight on.
        long named = nameOldGames(*store);
        if (named > 0) fprintf(stderr, "tiltshot-server: named %ld games kept under their replay's bytes\n", named);
    } catch (const StoreFault& fault) {
        fprintf(stderr, "tiltshot-server: cannot name the games in %s: %s\n", storeName(o.db).c_str(),
                fault.what.c_str());
        return 1;
    }
    try {
        // Commits an older server took past the ticket's life can rank nothing.
        RankedLimits limits;
        limits.slackMs = o.rankedSlackMs;
        limits.stallMs = o.rankedStallMs;
        int64_t dropped = store->dropLateCommits(ticketLifetimeMs(o.maxFrames, limits));
        // Read after the late commits are dropped and before any request is taken, so the count
        // starts from what the table then holds.
        context.tableBytes = store->replayBytes();
        if (dropped > 0) fprintf(stderr, "tiltshot-server: dropped %lld commits made too late to rank\n", (long long)dropped);
    } catch (const StoreFault& fault) {
        fprintf(stderr, "tiltshot-server: cannot drop late commits in %s: %s\n", storeName(o.db).c_str(),
                fault.what.c_str());
        return 1;
    }
    try {
        // A new key is made on every start and handed to the store, but the key used is whichever
        // one the store gives back.
        context.ticketKey = store->ticketKey(newTicketKey());
    } catch (const StoreFault& fault) {
        fprintf(stderr, "tiltshot-server: cannot read the ticket key in %s: %s\n", storeName(o.db).c_str(),
                fault.what.c_str());
        return 1;
    } catch (const std::exception& fault) {
        fprintf(stderr, "tiltshot-server: cannot make a ticket key: %s\n", fault.what());
        return 1;
    }
    context.store = store.get();
    std::unique_ptr<LiveStore> liveStore = openLiveStore(o.db, error);
    if (!liveStore) {
        fprintf(stderr, "tiltshot-server: cannot keep live games in %s: %s\n", storeName(o.db).c_str(), error.c_str());
        return 1;
    }
    LiveGames live;
    live.store = liveStore.get();
    installLiveGames(context, live);
    VerifierPool pool(o.workers, o.queue, o.verifySeconds);
    if (!pool.start(error)) {
        fprintf(stderr, "tiltshot-server: %s\n", error.c_str());
        return 1;
    }
    context.verifier = &pool;
    context.rateLimit.perMinute = o.submissionsPerMinute;
    context.ticketLimit.perMinute = o.ticketsPerMinute;
    // Commits get the same number as tickets but are counted in a limiter of their own.
    context.commitLimit.perMinute = o.ticketsPerMinute;
    context.share.secondsPer10Minutes = o.addressVerifySeconds;
    context.bytesKept.perDay = o.addressBytesPerDay;
    context.share.inFlightPerAddress = o.addressGames;
    LiveOptions liveOptions;
    liveOptions.publishUrl = o.livePublish;
    liveOptions.delayMs = o.watchDelayMs;
    liveOptions.watchers = o.liveWatchers;
    LiveFanout fanout(liveOptions);
    fanout.start();
    context.live = &fanout;
    FanoutPublisher publisher(fanout);
    // Must be set before the sweep is built, because the LiveSweep constructor starts its thread
    // at once.
    live.publisher = &publisher;
    LiveSweep sweep(context, live);
    status = serveHttp(context);
    // The sweep goes first: stop() joins its thread, so no sweep is still running when the fanout
    // and the pool are stopped.
    sweep.stop();
    fanout.stop();
    pool.stop();
    return status;
}
