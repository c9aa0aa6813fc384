// libFuzzer entry for the server's request handler, without a socket: the input is a request (a
// method letter, the path up to a newline, the query up to a newline, then the body) answered over
// a real SQLite file, re-simulation in this process and a page folder with a link that leads out.
// A crash, a sanitizer report, a status the API never gives, a JSON answer that does not parse or
// a file from outside the folder fails.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "server/table/api.h"

static ServerContext* context;
static std::string folderMade;
static const char outsideText[] = "outside the page folder";

static void setUp() {
    char folder[] = "/tmp/tiltshot-server-fuzz-XXXXXX";
    if (!mkdtemp(folder)) abort();
    std::string base = folder;
    folderMade = base;
    atexit([] { std::filesystem::remove_all(folderMade); });
    mkdir((base + "/web").c_str(), 0700);
    std::ofstream(base + "/web/index.html") << "<!doctype html>\n";
    std::ofstream(base + "/secret.txt") << outsideText;
    if (symlink((base + "/secret.txt").c_str(), (base + "/web/leak.txt").c_str()) != 0) abort();
    std::string error;
    static std::unique_ptr<Store> store = openStore("sqlite:" + base + "/table.db", error);
    if (!store) {
        fprintf(stderr, "%s\n", error.c_str());
        abort();
    }
    static std::unique_ptr<DayAndNameStore> days = openDayAndNameStore("sqlite:" + base + "/table.db", error);
    if (!days) {
        fprintf(stderr, "%s\n", error.c_str());
        abort();
    }
    context = new ServerContext;
    context->store = store.get();
    context->days = days.get();
    context->verifier = new VerifyHere;
    context->rateLimit.perMinute = 1 << 30;
    context->webRoot = base + "/web";
    context->ticketKey = store->ticketKey("fuzzing key");
    context->ticketLimit.perMinute = context->commitLimit.perMinute = 1 << 30;
    context->options.maxReplayBytes = 1 << 20;
}

static ApiRequest readRequest(const uint8_t* data, size_t size) {
    std::string input((const char*)data, size);
    ApiRequest request;
    static const char* const methods[] = {"GET", "POST", "HEAD", "PUT", "DELETE", "OPTIONS"};
    request.method = input.empty() ? "GET" : methods[(unsigned char)input[0] % 6];
    size_t at = input.empty() ? 0 : 1;
    size_t line = input.find('\n', at);
    request.path = input.substr(at, line == std::string::npos ? std::string::npos : line - at);
    if (line == std::string::npos) return request;
    at = line + 1;
    line = input.find('\n', at);
    std::string query = input.substr(at, line == std::string::npos ? std::string::npos : line - at);
    for (size_t start = 0; start <= query.size();) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        std::string pair = query.substr(start, end - start);
        size_t equals = pair.find('=');
        if (!pair.empty()) request.query.emplace(pair.substr(0, equals), equals == std::string::npos ? "" : pair.substr(equals + 1));
        start = end + 1;
    }
    if (line != std::string::npos) request.body = input.substr(line + 1);
    request.address = "127.0.0.1";
    return request;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!context) setUp();
    ApiRequest request = readRequest(data, size);
    ApiReply reply = handleRequest(*context, request);
    switch (reply.status) {
    case 200: case 201: case 400: case 403: case 404: case 405: case 409: case 410: case 413: case 422: case 429:
    case 503: break;
    default:
        fprintf(stderr, "a status the API never gives: %d\n", reply.status);
        abort();
    }
    if (reply.contentType == "application/json" && !nlohmann::json::accept(reply.body)) {
        fprintf(stderr, "an answer that is not JSON: %s\n", reply.body.c_str());
        abort();
    }
    if (reply.body.find(outsideText) != std::string::npos) {
        fprintf(stderr, "a file from outside the page folder was served for %s\n", request.path.c_str());
        abort();
    }
    return 0;
}
