#include "server/table/tickets.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <stdexcept>

#include "common/hex.h"

static const char prefix[] = "t1";

static std::string randomBytes(size_t count) {
    std::string bytes(count, '\0');
    // Nothing predictable may stand in for a seed or a key.
    if (RAND_bytes((unsigned char*)&bytes[0], (int)count) != 1) throw std::runtime_error("RAND_bytes failed");
    return bytes;
}

// base64url without padding: letters, digits, '-' and '_'.
static std::string base64url(const unsigned char* data, size_t size) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string text;
    for (size_t i = 0; i < size; i += 3) {
        uint32_t n = (uint32_t)data[i] << 16;
        if (i + 1 < size) n |= (uint32_t)data[i + 1] << 8;
        if (i + 2 < size) n |= data[i + 2];
        size_t chars = std::min<size_t>(4, (size - i) * 4 / 3 + 1);
        for (size_t c = 0; c < chars; c++) text += alphabet[(n >> (18 - 6 * c)) & 63];
    }
    return text;
}

static std::string signature(const std::string& key, const std::string& text) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), (int)key.size(), (const unsigned char*)text.data(), text.size(), mac, &length);
    return base64url(mac, length);
}

static std::string signedPart(const Ticket& t) {
    return std::string(prefix) + "." + t.id + "." + std::to_string(t.seed) + "." + std::to_string(t.issued);
}

std::string newTicketKey() { return randomBytes(32); }

Ticket newTicket(int64_t issued) {
    Ticket t;
    t.id = lowerHex(randomBytes(16));
    std::string seed = randomBytes(4);
    t.seed = (uint32_t)(unsigned char)seed[0] << 24 | (uint32_t)(unsigned char)seed[1] << 16 |
             (uint32_t)(unsigned char)seed[2] << 8 | (uint32_t)(unsigned char)seed[3];
    t.issued = issued;
    return t;
}

std::string ticketToken(const std::string& key, const Ticket& ticket) {
    std::string text = signedPart(ticket);
    return text + "." + signature(key, text);
}

// A decimal with no sign and no leading zero, at most `max`: one spelling per number.
static bool decimal(const std::string& text, uint64_t max, uint64_t& value) {
    if (text.empty() || text.size() > 19 || (text.size() > 1 && text[0] == '0')) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (uint64_t)(c - '0');
    }
    return value <= max;
}

TicketRead readTicket(const std::string& key, const std::string& token, Ticket& ticket) {
    if (token.size() > longestTicket) return TicketRead::Malformed;
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t dot = token.find('.', start);
        parts.push_back(token.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    if (parts.size() != 5 || parts[0] != prefix || parts[1].size() != 32) return TicketRead::Malformed;
    for (char c : parts[1])
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return TicketRead::Malformed;
    uint64_t seed, issued;
    if (!decimal(parts[2], UINT32_MAX, seed) || !decimal(parts[3], INT64_MAX, issued)) return TicketRead::Malformed;
    Ticket read;
    read.id = parts[1];
    read.seed = (uint32_t)seed;
    read.issued = (int64_t)issued;
    std::string expected = signature(key, signedPart(read));
    if (parts[4].size() != expected.size() || CRYPTO_memcmp(parts[4].data(), expected.data(), expected.size()) != 0)
        return TicketRead::Forged;
    ticket = read;
    return TicketRead::Genuine;
}

static std::string seconds(int64_t ms) { return std::to_string((ms + 500) / 1000) + " s"; }

// Why the game cannot rank under this commit; empty when it can. The wall time is set against the
// game time the rules stepped, not the clock's span: one long stall written into a clock would
// otherwise fill any wall time, and a game made offline in a moment would pass for real time.
static std::string whyNot(const TicketCommit& c, const GameClock& clock, const RankedLimits& limits) {
    if (c.seed != clock.seed) return "its seed is not its ticket's";
    int64_t wall = c.committed - c.issued, span = clock.spanMs, stepped = clock.steppedMs;
    if (span > wall + rankedAheadMs) return "played faster than real time";
    int64_t least = wall - limits.slackMs - wall / rankedDriftDivisor, stalled = span - stepped;
    if (stepped + std::min(stalled, limits.stallMs) < least) {
        if (span < least) return "played slower than real time";
        return "stalled or paused " + seconds(stalled) + " (a ranked game may " + seconds(limits.stallMs) + ")";
    }
    if (clock.pauses > rankedPauseLimit)
        return "paused " + std::to_string(clock.pauses) + " times (a ranked game may pause " +
               std::to_string(rankedPauseLimit) + ")";
    return "";
}

int64_t ticketLifetimeMs(long maxFrames, const RankedLimits& limits) {
    // The largest wall time with wall - slack - wall/50 <= the longest game's steps and stalls.
    int64_t most = (int64_t)maxFrames * 100 + limits.slackMs + limits.stallMs;
    auto behind = [](int64_t wall) { return wall - wall / rankedDriftDivisor; };
    int64_t wall = most + most / (rankedDriftDivisor - 1);
    while (behind(wall) > most) wall--;
    while (behind(wall + 1) <= most) wall++;
    return wall;
}

ListPlace placeGame(const std::vector<TicketCommit>& commits, const GameClock& clock, const RankedLimits& limits) {
    ListPlace place;
    if (commits.empty()) {
        place.reason = "no ticket";
        return place;
    }
    // Anyone may commit a digest they know under a ticket of their own: any one commit that fits
    // ranks the game, and the one committed first speaks for it otherwise.
    std::vector<TicketCommit> inOrder = commits;
    std::stable_sort(inOrder.begin(), inOrder.end(),
                     [](const TicketCommit& a, const TicketCommit& b) { return a.committed < b.committed; });
    for (const TicketCommit& c : inOrder) {
        std::string reason = whyNot(c, clock, limits);
        if (reason.empty()) {
            place.ranked = true;
            place.reason.clear();
            place.ticket = c.ticket;
            return place;
        }
        if (place.reason.empty()) place.reason = reason;
    }
    return place;
}
