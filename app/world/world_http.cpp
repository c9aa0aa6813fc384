#include "app/world/world_http.h"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <nlohmann/json.hpp>

#include <cstdio>

#ifndef TILTSHOT_VERSION
#define TILTSHOT_VERSION "unknown"
#endif

using json = nlohmann::json;

static const size_t maxAnswerBytes = 65536;  // the API's answers are a few hundred bytes
static const size_t maxTokenLength = 200;

struct Exchange {
    long status = 0;
    std::string body;
    std::string problem;  // set when no whole answer came
};

static size_t keepBody(char* data, size_t size, size_t count, void* to) {
    std::string& body = *static_cast<std::string*>(to);
    size_t n = size * count;
    if (body.size() + n > maxAnswerBytes) return 0;  // ends the transfer: no answer is this long
    body.append(data, n);
    return n;
}

static Exchange post(const std::string& url, double seconds, const char* data, size_t length) {
    static bool started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    Exchange x;
    CURL* curl = started ? curl_easy_init() : nullptr;
    if (!curl) {
        x.problem = "libcurl could not start";
        return x;
    }
    char error[CURL_ERROR_SIZE] = "";
    struct curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/octet-stream");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Only the schemes the option takes, and never somewhere a redirect points.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, (long)(seconds * 1000));
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, length ? data : "");
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t)length);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "tiltshot/" TILTSHOT_VERSION);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keepBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &x.body);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    CURLcode done = curl_easy_perform(curl);
    if (done == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &x.status);
    } else {
        x.problem = error[0] ? error : curl_easy_strerror(done);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return x;
}

static std::string escaped(const std::string& text) {
    char* e = curl_easy_escape(nullptr, text.data(), (int)text.size());
    std::string out = e ? e : "";
    curl_free(e);
    return out;
}

// The text of an answer's "error", or a line for a status that brought none.
static std::string errorOf(const Exchange& x, const json& answer) {
    if (answer.is_object() && answer.contains("error") && answer["error"].is_string())
        return answer["error"].get<std::string>();
    return "the server answered " + std::to_string(x.status);
}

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
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (size_t i = 0; i < text.size(); i++)
        if (i != 4 && i != 7 && (text[i] < '0' || text[i] > '9')) return false;
    return true;
}

bool takeTicket(const std::string& base, double seconds, WorldTicket& ticket, std::string& why, bool day,
                const std::string& key, const std::string& name) {
    std::string query;
    if (day) query = "?day=1" + (key.empty() ? "" : "&key=" + escaped(key)) + (name.empty() ? "" : "&name=" + escaped(name));
    Exchange x = post(base + "/api/tickets" + query, seconds, nullptr, 0);
    if (!x.problem.empty()) {
        why = x.problem;
        return false;
    }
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
    ticket.seed = (uint32_t)answer["seed"].get<uint64_t>();
    ticket.day = day ? answer["day"].get<std::string>() : "";
    ticket.counts = day && answer["counts"].get<bool>();
    return true;
}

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

WorldAnswer sendGame(const std::string& base, double seconds, const std::string& name, const std::vector<char>& bytes,
                     const std::string& key, const std::string& sig) {
    WorldAnswer a;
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
    if (answer.contains("day") && isDay(answer["day"]) && answer.contains("counts") && answer["counts"].is_boolean()) {
        a.day = answer["day"].get<std::string>();
        a.counts = answer["counts"].get<bool>();
    }
    return a;
}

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
