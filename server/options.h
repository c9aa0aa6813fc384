// The server's command line: where it listens and keeps its table, and its limits.
#pragma once

#include <cstddef>
#include <string>

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 8080;                 // 0: any free port, told in the start-up line
    std::string db = "sqlite:world-table.db";
    std::string webDir;              // empty: no page, the API alone
    int workers = 0;                 // 0: one per processor
    int queue = 32;                  // submissions waiting for a verifier
    size_t maxReplayBytes = 4u << 20;
    int submissionsPerMinute = 10;   // from one address
    long maxFrames = 60L * 60 * 60 * 2;  // two hours at 60 frames a second
    double verifySeconds = 60;       // processor time for one re-simulation
    int addressGames = 4;            // games from one address with the verifiers at once
    double addressVerifySeconds = 120;  // processor time one address may use in any 10 minutes
    int readTimeout = 10;            // seconds a client may keep the server waiting for its next bytes
    int bodyTimeout = 60;            // seconds a client may take over a whole replay
    int threads = 0;                 // 0: enough for every waiting submission and a few readers
    std::string trustProxy;          // the front's address: its X-Real-IP names the client
    int ticketsPerMinute = 30;       // tickets, and commits, from one address
    long rankedSlackMs = 15000;      // what a ranked game may lose before its start and after its end
    long reviewWave = 101;           // a ranked game reaching this wave waits for the operator's word
    long reviewScore = 0;            // as does one scoring more than this; 0: no bound
    long addressBytesPerDay = 64L << 20;
    long tableBytes = 64L << 30;     // replays the table keeps in all; past it new games get 503  // bytes of games one address may have kept in any day
    long minFreeBytes = 0;           // free disk below which /healthz answers 503; 0: 4 x maxReplayBytes
    long rankedStallMs = 30000;      // stalls and pauses together that may stand in for a ranked game's time
    long liveGames = 1000;           // games streamed at once; more get 503
    long liveAddressGames = 2;       // of them from one address; more get 429
    long liveSilenceMs = 60000;      // a stream not heard from this long is closed
    long liveBundleBytes = 65536;    // largest bundle; larger get 413
    long liveBundlesPerSecond = 8;   // bundles one stream may send each second, on average
    long liveBytesPerSecond = 16384; // bytes a stream may hold for each second it has been open
    long liveBehindMs = 2000;        // how far a live game's clock may fall behind the wall
    long watchDelayMs = 5000;        // how far behind its arrival a live game is handed out
    std::string livePublish;         // the front's nchan publisher; empty: this server holds the watchers
    int liveWatchers = 8;            // watchers held at once without a front
};

// Fills `options` from argv. Returns -1 to go on, else the exit status (0 after --help); a fault is
// told on standard error.
int parseServerOptions(int argc, char** argv, ServerOptions& options);
