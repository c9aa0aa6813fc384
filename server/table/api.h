// The server's answer to one request, apart from any socket: the HTTP layer hands each request
// here, and the fuzzer calls it directly.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "server/table/byte_quota.h"
#include "server/options.h"
#include "server/table/rate_limit.h"
#include "server/table/refused_games.h"
#include "server/store/day_store.h"
#include "server/store/store.h"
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

// What every request may use; made once at start.
struct ServerContext {
    ServerOptions options;
    Store* store = nullptr;
    DayAndNameStore* days = nullptr;  // the day's games and the names keys hold; null: neither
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
};

ApiReply handleRequest(ServerContext& context, const ApiRequest& request);

// Seconds a client is asked to wait before sending again what the table could not take now.
extern const int retryAfterSeconds;
// {"error": text} with that status.
ApiReply errorReply(int status, const std::string& text);
