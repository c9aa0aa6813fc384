/*
 * Speaks HTTP to the world table's server through libcurl and turns its JSON answers into plain
 * structs. Tickets, commits and whole games go through post, which opens a handle for one request;
 * live bundles reuse the handle in a LiveLink, so their connection can stay open. Both end in
 * postOver, whose Exchange carries either a status with its body or a problem text. The callers
 * check the shape of the JSON before using it, since a wrong type would make the library throw.
 * worldGet stands apart: a conditional GET with a size limit of its own, handing back the raw body
 * and headers.
 */
#include "app/world/world_http.h"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <nlohmann/json.hpp>

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#ifndef TILTSHOT_VERSION
#define TILTSHOT_VERSION "unknown"
#endif

using json = nlohmann::json;

static const size_t maxAnswerBytes = 65536;  // the API's answers are a few hundred bytes
static const size_t maxTokenLength = 200;

// The outcome of one request. When the transfer fails, status stays 0 and problem says why; a
// refusal such as 404 is still a whole answer, with its status set and problem empty.
struct Exchange {
    long status = 0;
    std::string body;
    std::string problem;  // set when no whole answer came
    double retryAfter = 0;  // seconds, from a Retry-After in delta-seconds
};

// Curl may deliver a body in many pieces, so the limit is held against the running total. With
// 65000 bytes kept, a piece of 600 would make 65600, over 65536: returning 0 makes curl fail the
// transfer, and the caller sees a problem instead of a cut body.
static size_t keepBody(char* data, size_t size, size_t count, void* to) {
    std::string& body = *static_cast<std::string*>(to);
    size_t n = size * count;
    if (body.size() + n > maxAnswerBytes) return 0;  // ends the transfer: no answer is this long
    body.append(data, n);
    return n;
}

// Curl hands over one header line per call, without a terminating zero, hence the length check and
// the copy before strtod.
static size_t noteRetryAfter(char* data, size_t size, size_t count, void* to) {
    size_t n = size * count;
    static const char name[] = "retry-after:";
    if (n > sizeof name - 1 && strncasecmp(data, name, sizeof name - 1) == 0) {
        std::string value(data + sizeof name - 1, n - (sizeof name - 1));
        char* end = nullptr;
        double seconds = strtod(value.c_str(), &end);
        // "Retry-After: 5" gives 5. A value in the date form starts with no number, so end does
        // not move and retryAfter stays 0.
        if (end != value.c_str() && seconds >= 0) static_cast<Exchange*>(to)->retryAfter = seconds;
    }
    // Anything but the full count would make curl abort, so lines of no interest are reported as
    // taken too.
    return n;
}

// Curl calls this during the transfer, and a result other than 0 aborts it. The pointer it gets is
// the abandon function itself, not data.
static int keepGoing(void* abandon, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return abandon && reinterpret_cast<bool (*)()>(abandon)() ? 1 : 0;
}

// The static runs the global start once, even when two threads arrive together; a failure is
// remembered and not tried again.
static bool curlStarted() {
    static bool started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return started;
}

// One request over CURL, which keeps its connection for the next; ABANDON, when given, is asked
// as the request goes whether to give it up.
static Exchange postOver(CURL* curl, const std::string& url, double seconds, const char* data, size_t length,
                         bool (*abandon)() = nullptr) {
    Exchange x;
    char error[CURL_ERROR_SIZE] = "";
    struct curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/octet-stream");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Only the schemes the option takes, and never somewhere a redirect points.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Without this curl may use signals for its timeouts, which does not go with requests made
    // from a second thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, (long)(seconds * 1000));
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // Curl keeps this pointer without copying, so data must outlive the transfer. An empty body
    // needs "" because with a null pointer curl would ask a read callback for the body.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, length ? data : "");
    // The length is given outright because a replay is binary: curl would otherwise stop at the
    // first zero byte.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t)length);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "tiltshot/" TILTSHOT_VERSION);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keepBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &x.body);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, noteRetryAfter);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &x);
    if (abandon) {
        // Curl leaves the progress function uncalled unless this is switched off.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, keepGoing);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, reinterpret_cast<void*>(abandon));
    }
    CURLcode done = curl_easy_perform(curl);
    if (done == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &x.status);
    } else {
        // Curl does not fill the buffer for every error, so its general text for the code stands
        // in.
        x.problem = error[0] ? error : curl_easy_strerror(done);
    }
    // A LiveLink's handle outlives this call, while the header list and the error buffer do not:
    // the handle must let go of both first.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_slist_free_all(headers);
    return x;
}

static Exchange post(const std::string& url, double seconds, const char* data, size_t length) {
    CURL* curl = curlStarted() ? curl_easy_init() : nullptr;
    if (!curl) {
        Exchange x;
        x.problem = "libcurl could not start";
        return x;
    }
    Exchange x = postOver(curl, url, seconds, data, length);
    curl_easy_cleanup(curl);
    return x;
}

// Percent-encodes text for a query, a space becoming %20, so that a name holding & or = cannot
// split it. The result is curl's own memory, copied and then given back.
static std::string escaped(const std::string& text) {
    char* e = curl_easy_escape(nullptr, text.data(), (int)text.size());
    std::string out = e ? e : "";
    curl_free(e);
    return out;
}

// The text of an answer's "error", or a line for a status that brought none.
static std::string errorOf(const Exchange& x, const json& answer) {
    // A body that was no JSON arrives here as a discarded value, which is no object, so an HTML
    // page with status 502 reads "the server answered 502".
    if (answer.is_object() && answer.contains("error") && answer["error"].is_string())
        return answer["error"].get<std::string>();
    return "the server answered " + std::to_string(x.status);
}

// Takes 1 to 200 characters. The ranges are spelled out because isalnum would depend on the
// locale.
bool isTicketToken(const std::string& token) {
    if (token.empty() || token.size() > maxTokenLength) return false;
    for (char c : token)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-'))
            return false;
    return true;
}

// A day as the server names them, and nothing else: it is printed to the player.
static bool isDay(const json& day) {
    if (!day.is_string()) return false;
    const std::string& text = day.get_ref<const std::string&>();
    // The length is tested first, so the fixed positions exist. Only the shape is checked, not
    // whether the calendar has such a day.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (size_t i = 0; i < text.size(); i++)
        if (i != 4 && i != 7 && (text[i] < '0' || text[i] > '9')) return false;
    return true;
}

// Fills ticket only once the whole answer has passed, so on false it is as the caller left it and
// why holds the reason. The key and name are sent for the day's game alone.
bool takeTicket(const std::string& base, double seconds, WorldTicket& ticket, std::string& why, bool day,
                const std::string& key, const std::string& name) {
    std::string query;
    if (day) query = "?day=1" + (key.empty() ? "" : "&key=" + escaped(key)) + (name.empty() ? "" : "&name=" + escaped(name));
    Exchange x = post(base + "/api/tickets" + query, seconds, nullptr, 0);
    if (!x.problem.empty()) {
        why = x.problem;
        return false;
    }
    // With exceptions off, a malformed body gives a discarded value that fails the is_object test
    // below.
    json answer = json::parse(x.body, nullptr, false);
    if (x.status != 201) {
        why = errorOf(x, answer);
        return false;
    }
    // The token goes back into a URL as it is: only what the server promises to send.
    if (!answer.is_object() || !answer.contains("ticket") || !answer["ticket"].is_string() ||
        !isTicketToken(answer["ticket"].get<std::string>()) || !answer.contains("seed") ||
        !answer["seed"].is_number_unsigned() || answer["seed"].get<uint64_t>() > UINT32_MAX) {
        why = "the server's ticket could not be read";
        return false;
    }
    if (day && (!answer.contains("day") || !isDay(answer["day"]) || !answer.contains("counts") ||
                !answer["counts"].is_boolean())) {
        why = "the server gave no ticket for the day's game";
        return false;
    }
    ticket.token = answer["ticket"].get<std::string>();
    // The cast loses nothing: 4294967295 is the largest seed let through above.
    ticket.seed = (uint32_t)answer["seed"].get<uint64_t>();
    ticket.day = day ? answer["day"].get<std::string>() : "";
    ticket.counts = day && answer["counts"].get<bool>();
    return true;
}

// Returns 0 when no whole answer came, which sendPlayedGame takes as a reason to keep the replay;
// other values are the server's status. On 200 or 201 why is left alone.
long commitGame(const std::string& base, double seconds, const std::string& token, const std::string& digestHex,
                std::string& why) {
    Exchange x = post(base + "/api/commits?ticket=" + escaped(token) + "&digest=" + digestHex, seconds, nullptr, 0);
    if (!x.problem.empty()) {
        why = x.problem;
        return 0;
    }
    if (x.status != 200 && x.status != 201) why = errorOf(x, json::parse(x.body, nullptr, false));
    return x.status;
}

// A failed transfer or unreadable answer sets problem, and a refusal sets reason. An unreadable
// answer keeps its 200 or 201, by which the caller knows that the game did arrive.
WorldAnswer sendGame(const std::string& base, double seconds, const std::string& name, const std::vector<char>& bytes,
                     const std::string& key, const std::string& sig) {
    WorldAnswer a;
    // A key without a signature proves nothing, so both go or neither does.
    std::string signature = key.empty() || sig.empty() ? "" : "&key=" + escaped(key) + "&sig=" + escaped(sig);
    Exchange x = post(base + "/api/games?name=" + escaped(name) + signature, seconds, bytes.data(), bytes.size());
    a.status = x.status;
    if (!x.problem.empty()) {
        a.problem = x.problem;
        return a;
    }
    json answer = json::parse(x.body, nullptr, false);
    if (x.status != 200 && x.status != 201) {
        a.reason = errorOf(x, answer);
        return a;
    }
    if (!answer.is_object() || !answer.contains("rank") || !answer["rank"].is_number_integer()) {
        a.problem = "the server's answer could not be read";
        return a;
    }
    a.rank = answer["rank"].get<long>();
    if (answer.contains("list") && answer["list"].is_string()) a.list = answer["list"].get<std::string>();
    if (answer.contains("reason") && answer["reason"].is_string()) a.reason = answer["reason"].get<std::string>();
    // The day and its counts flag are taken together or not at all, as the caller words its line
    // from both.
    if (answer.contains("day") && isDay(answer["day"]) && answer.contains("counts") && answer["counts"].is_boolean()) {
        a.day = answer["day"].get<std::string>();
        a.counts = answer["counts"].get<bool>();
    }
    return a;
}

// Gives 64 lowercase hex digits for the 32 bytes of SHA-256, or an empty string when the digest
// fails. A byte of 10 becomes "0a", the padding keeping two digits to a byte.
std::string sha256Hex(const std::vector<char>& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr)) return "";
    std::string hex;
    char two[3];
    for (unsigned int i = 0; i < length; i++) {
        snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

LiveLink::~LiveLink() {
    if (handle) curl_easy_cleanup(static_cast<CURL*>(handle));
}

// Sends the recording's bytes from offset at and reads back how many the server holds. A length of
// 0 is valid: sendAll uses it after a lost answer to ask where the server's copy ends.
LiveAnswer sendLiveBundle(LiveLink& link, const std::string& base, double seconds, const std::string& token,
                          size_t at, const std::string& name, const std::string& key, const std::string& sig,
                          const char* data, size_t length, bool (*abandon)()) {
    LiveAnswer a;
    // Made at the first bundle and kept in the link; if that fails, the next call tries again.
    if (!link.handle && curlStarted()) link.handle = curl_easy_init();
    if (!link.handle) {
        a.problem = "libcurl could not start";
        return a;
    }
    std::string url = base + "/api/live?ticket=" + escaped(token) + "&at=" + std::to_string(at);
    if (!name.empty()) url += "&name=" + escaped(name);
    // A name a key holds goes with that key's word for it.
    if (!name.empty() && !key.empty() && !sig.empty()) url += "&key=" + escaped(key) + "&sig=" + escaped(sig);
    Exchange x = postOver(static_cast<CURL*>(link.handle), url, seconds, data, length, abandon);
    a.status = x.status;
    a.retryAfter = x.retryAfter;
    if (!x.problem.empty()) {
        a.problem = x.problem;
        return a;
    }
    json answer = json::parse(x.body, nullptr, false);
    if (answer.is_object() && answer.contains("have") && answer["have"].is_number_unsigned())
        a.have = (long long)answer["have"].get<uint64_t>();
    if (x.status != 200) {
        a.error = errorOf(x, answer);
        return a;
    }
    // The status stays 200 here, and sendAll, finding no usable count, gives the stream up.
    if (a.have < 0) a.problem = "the server's answer could not be read";
    return a;
}

// Curl passes its callback a single pointer, so the target and its limit travel together.
struct Fetching {
    WorldFetch* into;
    size_t most;
};

static size_t keepFetched(char* data, size_t size, size_t count, void* to) {
    Fetching& f = *static_cast<Fetching*>(to);
    size_t n = size * count;
    // A body of exactly most bytes still fits; one more fails the transfer.
    if (f.into->body.size() + n > f.most) return 0;
    f.into->body.append(data, n);
    return n;
}

// A header's value without its name and line end, into `out` when the line is that header.
static void takeHeader(const std::string& line, const char* name, std::string& out) {
    size_t n = strlen(name);
    if (line.size() <= n || strncasecmp(line.c_str(), name, n) != 0) return;
    size_t from = line.find_first_not_of(' ', n);
    size_t to = line.find_last_not_of("\r\n");
    // For an Etag line holding "abc" in quotes, from is 6 and to is 10, giving the five characters
    // with their quotes. For a header with no value, to falls before from and the result is empty.
    out = from == std::string::npos || to == std::string::npos || to < from ? "" : line.substr(from, to - from + 1);
}

static size_t keepHeader(char* data, size_t size, size_t count, void* to) {
    WorldFetch& f = *static_cast<WorldFetch*>(to);
    std::string line(data, size * count);
    // A local string, so that the other header lines do not reset a retryAfter already found.
    std::string retry;
    takeHeader(line, "Last-Modified:", f.lastModified);
    takeHeader(line, "Etag:", f.etag);
    takeHeader(line, "Retry-After:", retry);
    if (!retry.empty()) f.retryAfter = atol(retry.c_str());
    return size * count;
}

// Fetches a page, sending back the validators of an earlier answer so that the server can reply
// 304 without a body. That counts as an answer, not a problem. More than most bytes is a problem,
// and the part of the body already received stays in the result.
WorldFetch worldGet(const std::string& url, double seconds, size_t most, const std::string& lastModified,
                    const std::string& etag) {
    static bool started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    WorldFetch x;
    CURL* curl = started ? curl_easy_init() : nullptr;
    if (!curl) {
        x.problem = "libcurl could not start";
        return x;
    }
    char error[CURL_ERROR_SIZE] = "";
    struct curl_slist* headers = nullptr;
    // Header values the server gave, sent back: a line end in them would start another header.
    auto clean = [](const std::string& v) { return v.find_first_of("\r\n") == std::string::npos; };
    if (!lastModified.empty() && clean(lastModified))
        headers = curl_slist_append(headers, ("If-Modified-Since: " + lastModified).c_str());
    if (!etag.empty() && clean(etag)) headers = curl_slist_append(headers, ("If-None-Match: " + etag).c_str());
    Fetching into{&x, most};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, (long)(seconds * 1000));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "tiltshot/" TILTSHOT_VERSION);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keepFetched);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &into);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, keepHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &x);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    CURLcode done = curl_easy_perform(curl);
    if (done == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &x.status);
    else x.problem = error[0] ? error : curl_easy_strerror(done);
    // Curl does not copy the list, so it can be freed only after the transfer.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return x;
}
