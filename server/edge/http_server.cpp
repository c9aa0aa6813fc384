#include "server/edge/http_server.h"
#include "server/edge/live_fanout.h"
#include "server/edge/pipelined.h"
#include "server/table/rate_limit.h"
#include "server/store/store_name.h"

#include <arpa/inet.h>
#include <signal.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include <httplib.h>

// Past these a request's headers are refused (431), whatever each line holds.
const size_t maxHeaderCount = 100;
const size_t maxHeaderBytes = 32 << 10;
const time_t writeTimeoutSeconds = 10;
// After SIGTERM, how long open connections may take to finish before the server ends without them;
// the service's stop timeout allows more.
const int stopSeconds = 8;

// The client's words in the log shown as text: no line breaks or escapes of theirs.
static std::string printable(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F || c == '"' || c == '\\') {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += (char)c;
        }
        if (out.size() > 300) {
            out += "...";
            break;
        }
    }
    return out;
}

// Behind the front every connection is the front's, and its header names the player; from any other
// connection that header is the client's own word and counts for nothing.
static std::string clientAddress(const ServerOptions& o, const httplib::Request& req) {
    if (o.trustProxy.empty() || req.remote_addr != o.trustProxy) return req.remote_addr;
    std::string told = req.get_header_value("X-Real-IP");
    if (told.empty()) {
        // The last entry is the one the front added; those before it are the client's.
        told = req.get_header_value("X-Forwarded-For");
        size_t comma = told.rfind(',');
        if (comma != std::string::npos) told = told.substr(comma + 1);
        size_t start = told.find_first_not_of(' ');
        told = start == std::string::npos ? "" : told.substr(start, told.find_last_not_of(' ') + 1 - start);
    }
    unsigned char raw[16];
    if (inet_pton(AF_INET, told.c_str(), raw) == 1 || inet_pton(AF_INET6, told.c_str(), raw) == 1) return told;
    return req.remote_addr;
}

// A flood of refusals would bury the lines an operator reads (and journald drops a service's lines
// past its rate): each second the first few are logged one by one, the rest counted and told in
// one line when the next request is logged.
const int refusalLinesPerSecond = 20;

static bool isRefusal(int status) {
    return status == 400 || status == 408 || status == 413 || status == 414 || status == 415 || status == 429 ||
           status == 431;
}

static void logRequest(const std::string& address, const httplib::Request& req, const httplib::Response& res) {
    static std::mutex lock;
    static time_t second = 0;
    static int refusalsLogged = 0;
    static std::map<int, long> unlogged;
    static time_t unloggedSince = 0;
    char when[32];
    time_t now = time(nullptr);
    tm utc;
    gmtime_r(&now, &utc);
    strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::lock_guard<std::mutex> hold(lock);
    if (now != second) {
        second = now;
        refusalsLogged = 0;
        if (!unlogged.empty()) {
            long total = 0;
            std::string each;
            for (const auto& u : unlogged) {
                total += u.second;
                each += (each.empty() ? "" : ", ") + std::to_string(u.first) + ": " + std::to_string(u.second);
            }
            fprintf(stderr, "%s tiltshot-server: %ld more refusals in %ld s, not logged one by one (%s)\n", when,
                    total, (long)(now - unloggedSince), each.c_str());
            unlogged.clear();
        }
    }
    if (isRefusal(res.status) && ++refusalsLogged > refusalLinesPerSecond) {
        if (unlogged.empty()) unloggedSince = now;
        unlogged[res.status]++;
        return;
    }
    fprintf(stderr, "%s %s \"%s %s\" %d %zu\n", when, printable(address).c_str(),
            printable(req.method).c_str(), printable(req.path).c_str(), res.status,
            res.body.empty() ? res.content_length_ : res.body.size());
}

// The answer goes out whole and the connection ends with it: the rest of what the client sent is
// never read, so none of it can be taken for a request. The library keeps a connection whatever
// the headers say, but ends it when an answer's provider fails after writing everything.
static void answerThenClose(httplib::Response& res, const ApiReply& reply) {
    res.status = reply.status;
    for (const auto& h : reply.headers) res.set_header(h.first, h.second);
    res.set_header("Connection", "close");
    auto body = std::make_shared<std::string>(reply.body);
    res.set_content_provider(body->size(), reply.contentType.c_str(),
                             [body](size_t offset, size_t length, httplib::DataSink& sink) {
                                 sink.write(body->data() + offset, std::min(length, body->size() - offset));
                                 return false;
                             });
}

static bool closing(const httplib::Response& res) { return res.get_header_value("Connection") == "close"; }

// A connection takes one of the request threads from its first request to its close, idle
// between requests too: a client that keeps its connection (a live stream, a page asking every
// few seconds) holds a thread it mostly does not use, and past the threads new connections wait.
// The pool counts the connections it holds, running or waiting for a thread, so that an answer
// can end its connection while threads are scarce.
using Enqueued = decltype(std::declval<httplib::TaskQueue&>().enqueue(std::function<void()>()));
class CountedPool : public httplib::TaskQueue {
public:
    CountedPool(size_t threads, std::atomic<int>& held) : pool_(threads), held_(held) {}
    // The library's pool waits for no bound of connections, so it takes every one.
    Enqueued enqueue(std::function<void()> connection) override {
        held_++;
        return pool_.enqueue([this, connection = std::move(connection)] {
            struct Release {
                std::atomic<int>& held;
                ~Release() { held--; }
            } release{held_};
            connection();
        });
    }
    void shutdown() override { pool_.shutdown(); }

private:
    httplib::ThreadPool pool_;
    std::atomic<int>& held_;
};

// Threads are scarce when fewer than a quarter of them, or fewer than 4, are free for other
// connections: the answer then ends its own, and its client's next request comes on a new one.
static bool threadsScarce(int threads, int held) { return threads - held < std::max(4, threads / 4); }

// What is wrong with the request's framing, told before any of its body is read: "" when nothing.
static ApiReply refusedFraming(const httplib::Request& req, size_t cap) {
    size_t bytes = 0;
    for (const auto& h : req.headers) bytes += h.first.size() + h.second.size() + 4;
    if (req.headers.size() > maxHeaderCount || bytes > maxHeaderBytes)
        return errorReply(431, "the request's headers are too large");
    // Two lengths are two readings of where the request ends; a front and this server could
    // each take a different one.
    size_t lengths = req.get_header_value_count("Content-Length");
    if (lengths > 1) return errorReply(400, "the request's length is given more than once");
    if (lengths == 1) {
        std::string length = req.get_header_value("Content-Length");
        if (length.empty() || length.find_first_not_of("0123456789") != std::string::npos)
            return errorReply(400, "the request's length is not a number");
        // Only the methods that take a body read it here, counted and bounded; for any other the
        // library would read a body past the cap to throw it away, for as long as it is trickled.
        bool takesBody = req.method == "POST" || req.method == "PUT" || req.method == "PATCH";
        if (!takesBody && strtoull(length.c_str(), nullptr, 10) > cap)
            return errorReply(413, "the request is larger than this table takes");
    }
    // The library would inflate such a body before any limit applies: a few megabytes of gzip
    // cost seconds of processor time.
    auto codings = req.headers.equal_range("Content-Encoding");
    for (auto coding = codings.first; coding != codings.second; ++coding)
        if (strcasecmp(coding->second.c_str(), "identity") != 0)
            return errorReply(415, "a compressed request is not taken; send the replay as it is");
    return ApiReply{};
}

// What the request took on the wire, its headers written as clients write them ("Name: value"),
// and its body. Anything received past the sum is a request sent ahead of its turn.
static size_t leastRequestBytes(const httplib::Request& req, size_t bodyBytes) {
    size_t bytes = req.method.size() + 1 + req.target.size() + 1 + req.version.size() + 2 + 2 + bodyBytes;
    for (const auto& h : req.headers) bytes += h.first.size() + 2 + h.second.size() + 2;
    // Some versions of the library add these to the headers themselves.
    const std::pair<const char*, std::string> added[] = {{"REMOTE_ADDR", req.remote_addr},
                                                         {"REMOTE_PORT", std::to_string(req.remote_port)},
                                                         {"LOCAL_ADDR", req.local_addr},
                                                         {"LOCAL_PORT", std::to_string(req.local_port)}};
    for (const auto& a : added) {
        if (!req.has_header(a.first) || req.get_header_value(a.first) != a.second) continue;
        size_t line = strlen(a.first) + 2 + a.second.size() + 2;
        bytes = bytes > line ? bytes - line : 0;
    }
    return bytes;
}

static void answer(ServerContext& context, const std::atomic<int>& held, const httplib::Request& req,
                   httplib::Response& res, const httplib::ContentReader* reader) {
    ApiRequest request;
    request.method = req.method;
    request.path = req.path;
    // Every limit counts subscribers: an IPv6 client spreading over its /64 is one.
    request.address = subscriberOf(clientAddress(context.options, req));
    request.acceptEncoding = req.get_header_value("Accept-Encoding");
    request.ifNoneMatch = req.get_header_value("If-None-Match");
    request.ifModifiedSince = req.get_header_value("If-Modified-Since");
    for (const auto& p : req.params) request.query.emplace(p.first, p.second);
    ApiReply reply;
    // A body left partly unread ends the connection with the answer.
    bool unread = false;
    size_t bodyBytes = 0;
    if (reader && (req.has_header("Content-Length") || req.has_header("Transfer-Encoding"))) {
        // Read here, not by the library: it would take a body sent as a form for parameters.
        size_t cap = context.options.maxReplayBytes;
        bool over = strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10) > cap;
        bool late = false;
        bool whole = true;
        if (!over) {
            // Each pause is bounded by the read timeout; a client trickling bytes under it is bounded here.
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(context.options.bodyTimeout);
            whole = (*reader)([&](const char* data, size_t length) {
                request.body.append(data, std::min(length, cap + 1 - request.body.size()));
                late = std::chrono::steady_clock::now() > deadline;
                return !late && request.body.size() <= cap;
            });
            // Some versions of the library refuse a chunk past the payload cap before handing any of
            // it over, and say so in the status.
            over = request.body.size() > cap || res.status == 413;
        }
        unread = over || late || !whole;
        // A chunked body took at least its last chunk's "0\r\n\r\n" more than its bytes.
        bodyBytes = request.body.size() + (req.has_header("Content-Length") ? 0 : 5);
        // Over the cap is the handler's to tell (after the address's count); anything else was cut off.
        if (over) request.body.assign(cap + 1, '\0');
        else if (late) reply = errorReply(408, "the replay took too long to arrive");
        else if (!whole) reply = errorReply(400, "the request's body could not be read");
    }
    if (reply.body.empty()) reply = handleRequest(context, request);
    // The library cannot answer a request sent before the answer to the one ahead of it (it has
    // already read it and thrown it away): this answer ends the connection instead, and the client
    // sends again what was not answered. While threads are scarce the connection is let go too, so
    // that kept connections cannot take every thread.
    bool close = unread || sentAhead(req.remote_addr, req.remote_port, req.local_port, leastRequestBytes(req, bodyBytes)) ||
                 threadsScarce(context.options.threads, held.load(std::memory_order_relaxed));
    if (close && !reply.file) {
        answerThenClose(res, reply);
        return;
    }
    res.status = reply.status;
    for (const auto& h : reply.headers) res.set_header(h.first, h.second);
    if (!reply.file) {
        res.set_content(reply.body, reply.contentType.c_str());
        return;
    }
    if (close) res.set_header("Connection", "close");
    // Sent a piece at a time from the open file: many downloads of a large file cost no memory.
    std::shared_ptr<OpenFile> file = reply.file;
    res.set_content_provider(file->size, reply.contentType.c_str(),
                             [file, close](size_t offset, size_t length, httplib::DataSink& sink) {
                                 char piece[64 << 10];
                                 ssize_t n = pread(file->fd, piece, std::min(length, sizeof piece), (off_t)offset);
                                 // A file cut short while being sent ends the connection, not the server.
                                 if (n <= 0) return false;
                                 bool written = sink.write(piece, (size_t)n);
                                 return written && !(close && (size_t)n == length);
                             });
}

int serveHttp(ServerContext& context) {
    httplib::Server server;
    const ServerOptions& o = context.options;
    int threads = o.threads;
    std::atomic<int> held{0};
    server.new_task_queue = [threads, &held] { return new CountedPool((size_t)threads, held); };
    // Past the cap the handler names it; a declared length past it the library refuses, reading
    // the body only to throw it away.
    server.set_payload_max_length(o.maxReplayBytes + 1);
    server.set_read_timeout(o.readTimeout, 0);
    server.set_write_timeout(writeTimeoutSeconds, 0);
    server.set_keep_alive_timeout(5);
    // A client's connection serves many requests (the library's default closes it after 5), and is
    // closed after 5 s idle.
    server.set_keep_alive_max_count(1000);
    // Runs once the headers are read and before any of the body is.
    server.set_pre_routing_handler([&o](const httplib::Request& req, httplib::Response& res) {
        ApiReply refused = refusedFraming(req, o.maxReplayBytes);
        if (refused.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        answerThenClose(res, refused);
        return httplib::Server::HandlerResponse::Handled;
    });
    // An answer that ends its connection does not also offer to keep it.
    server.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
        if (closing(res)) res.headers.erase("Keep-Alive");
    });
    auto handler = [&context, &held](const httplib::Request& req, httplib::Response& res) {
        answer(context, held, req, res, nullptr);
    };
    auto withBody = [&context, &held](const httplib::Request& req, httplib::Response& res,
                                      const httplib::ContentReader& reader) { answer(context, held, req, res, &reader); };
    server.Get(".*", handler);
    server.Post(".*", withBody);
    server.Put(".*", withBody);
    server.Delete(".*", handler);
    server.Patch(".*", withBody);
    server.Options(".*", handler);
    // What the library refuses by itself (413, 414, 400) answers JSON too.
    // Its request could not be read as one, so where the next would begin is not known either: the
    // connection ends with the answer.
    server.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
        if (!res.body.empty() || closing(res)) return;
        // Newer versions of the library stop reading headers at a count of their own, as many as
        // ours, and answer 400; the request is no less one with too many headers.
        bool headersCut = res.status == 400 && req.remote_addr.empty() && req.headers.size() >= maxHeaderCount;
        if (headersCut) res.status = 431;
        const char* text = res.status == 413   ? "the request is larger than this table takes"
                           : headersCut        ? "the request's headers are too large"
                           : res.status == 414 ? "the address is too long"
                                               : "the request could not be read";
        answerThenClose(res, errorReply(res.status, text));
    });
    // A fault of the server's, like the store's: the client is told to come again, not that its
    // request was wrong.
    server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        res.status = 503;
        ApiReply r = errorReply(503, "the server failed on this request; try again shortly");
        res.set_header("Retry-After", std::to_string(retryAfterSeconds));
        res.set_content(r.body, r.contentType.c_str());
    });
    server.set_logger([&context](const httplib::Request& req, const httplib::Response& res) {
        logRequest(clientAddress(context.options, req), req, res);
    });
    // An answer goes out in two writes: with Nagle's algorithm on, the second waits for the
    // client's delayed acknowledgement, 40 ms a request.
    server.set_tcp_nodelay(true);
    // The library's default also sets SO_REUSEPORT, which would let a second server share the port
    // unnoticed.
    server.set_socket_options([](int sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });

    int port = o.port;
    if (port == 0) port = server.bind_to_any_port(o.host);
    else if (!server.bind_to_port(o.host, port)) port = -1;
    if (port <= 0) {
        fprintf(stderr, "tiltshot-server: cannot listen on %s:%d\n", o.host.c_str(), o.port);
        return 1;
    }
    // SIGTERM and SIGINT are taken by one thread that stops the server; blocked in all others.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    std::mutex endLock;
    std::condition_variable ended;
    bool listeningEnded = false;
    std::thread stopper([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        {
            std::lock_guard<std::mutex> hold(endLock);
            if (listeningEnded) return;
        }
        // No new connections; every game waiting for a verifier answered 503 at once.
        server.stop();
        context.verifier->stop();
        // Watchers held here are let go, to poll the next server.
        if (context.live) context.live->stop();
        // A client that never finishes its request must not keep the server from stopping: what
        // was acknowledged is already on disk, what was not the client sends again.
        std::unique_lock<std::mutex> hold(endLock);
        if (!ended.wait_for(hold, std::chrono::seconds(stopSeconds), [&] { return listeningEnded; })) {
            fprintf(stderr, "tiltshot-server: connections still open %d s after the stop; ending without them\n",
                    stopSeconds);
            fflush(stderr);
            _exit(0);
        }
    });
    fprintf(stderr, "tiltshot-server: listening on %s:%d, table in %s%s%s\n", o.host.c_str(), port, storeName(o.db).c_str(),
            context.webRoot.empty() ? "" : ", page from ", context.webRoot.c_str());
    bool served = server.listen_after_bind();
    {
        std::lock_guard<std::mutex> hold(endLock);
        listeningEnded = true;
    }
    ended.notify_all();
    // However listening ended, the stopper thread is released.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    return served ? 0 : 1;
}
