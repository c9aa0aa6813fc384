// The server's answer to one request, apart from any socket: the HTTP layer hands each request
// here, and the fuzzer calls it directly.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "server/table/byte_quota.h"
#include "server/options.h"
#include "server/table/rate_limit.h"
#include "server/table/refused_games.h"
#include "server/store/store.h"
#include "server/verifiers/replay_check.h"
#include "server/verifiers/verify.h"
#include "server/table/verify_share.h"

struct ApiRequest {
    std::string method;  // GET, HEAD, POST, ...
    std::string path;    // decoded, without the query
    std::multimap<std::string, std::string> query;  // decoded
    std::string body;
    std::string address;  // the client's, for the submission limit
    std::string acceptEncoding;  // the codings the client takes, for the web folder's files
    std::string ifNoneMatch;     // the versions of a web folder's file the client already holds
    std::string ifModifiedSince;
};

// A file answered from disk as it is sent, never held whole; closed when the last copy goes.
struct OpenFile {
    int fd = -1;
    size_t size = 0;
    ~OpenFile();
};

struct ApiReply {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::shared_ptr<OpenFile> file;  // when set, the answer is this file instead of the body
    std::multimap<std::string, std::string> headers;
};

class LiveFanout;

// What every request may use; made once at start.
struct ServerContext {
    ServerOptions options;
    Store* store = nullptr;
    Verifier* verifier = nullptr;
    RateLimit rateLimit;
    RateLimit ticketLimit;  // tickets from one address
    RateLimit commitLimit;  // commits from one address
    std::string ticketKey;  // signs tickets; never shown
    RefusedGames refused;
    VerifyShare share;
    ByteQuota bytesKept;  // per address, over the last day
    std::atomic<int64_t> tableBytes{0};  // every replay kept: read at start, then counted here
    std::string webRoot;  // the --web folder with its links resolved; empty: none
    LiveFanout* live = nullptr;  // live games to their watchers
    // Live games, when the server takes them: /api/live and below, the count /healthz gives, and
    // why a ticket's stream was cut for its pace (empty: it was not).
    std::function<ApiReply(ServerContext&, const ApiRequest&)> liveRoute;
    std::function<int64_t()> liveCount;
    std::function<std::string(const std::string& ticket)> livePaceCut;
};

ApiReply handleRequest(ServerContext& context, const ApiRequest& request);

// A game re-simulated and agreeing, placed in its list by the commits of `digest` (its bytes as
// sent) and kept. `status` 0 when kept (the outcome tells), else the status refusing it with
// `refusal`'s text (the table's disk bounds).
struct KeptGame {
    int status = 0;
    std::string refusal;
    AddOutcome outcome;
};
KeptGame keepVerifiedGame(ServerContext& context, const ReplayCheck& check, const Verdict& verdict,
                          const std::string& name, const std::string& digest, const std::string& address);

// Seconds a client is asked to wait before sending again what the table could not take now.
extern const int retryAfterSeconds;
// {"error": text} with that status.
ApiReply errorReply(int status, const std::string& text);
