/*
 * Takes messages about live games and passes each on a fixed delay after it arrived. publish puts
 * them in a queue, and a single background thread takes them out when due and either posts them to
 * the front or stores them in a per-game channel here, depending on whether a publish URL is set.
 * In the second case subscribe answers long-polls from those channels, sleeping until the thread
 * stores something new. The same thread also refreshes watcher counts and drops idle games about
 * once a second. One mutex guards the queue, channels and counts, and it is released around
 * network calls so that publishers and pollers do not wait on them.
 */
#include "server/edge/live_fanout.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <pthread.h>

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

std::string liveBundleMessage(int64_t at, const std::string& bytes) {
    // Base64 turns every 3 bytes, or a last part of them, into 4 characters: 5 bytes give 4 * ((5
    // + 2) / 3) = 8. The closing NUL that EVP_EncodeBlock also writes lands on the string's own
    // terminator.
    std::string encoded(4 * ((bytes.size() + 2) / 3), '\0');
    int n = EVP_EncodeBlock((unsigned char*)&encoded[0], (const unsigned char*)bytes.data(), (int)bytes.size());
    encoded.resize((size_t)n);
    // The JSON library writes keys in sorted order, so the text begins with {"at": and publishAt
    // recognises a bundle by that. A new key sorting before "at" would break the test.
    return json{{"at", at}, {"bytes", encoded}}.dump();
}

std::string liveEndMessage(const std::string& gameId, long rank, bool ranked, long score, long wave) {
    // A game left before its end makes no entry.
    if (gameId.empty()) return json{{"end", true}, {"score", score}, {"wave", wave}}.dump();
    return json{{"end", true}, {"game", gameId}, {"rank", rank}, {"list", ranked ? "ranked" : "open"},
                {"score", score}, {"wave", wave}}.dump();
}

std::string liveCutMessage(const std::string& reason) { return json{{"end", true}, {"cut", reason}}.dump(); }

bool parseLivePublishUrl(const std::string& url, std::string& host, int& port, std::string& path) {
    const std::string scheme = "http://";
    if (url.compare(0, scheme.size(), scheme) != 0) return false;
    size_t slash = url.find('/', scheme.size());
    std::string authority = url.substr(scheme.size(), slash == std::string::npos ? std::string::npos : slash - scheme.size());
    // The last colon is the one before the port, since a bracketed IPv6 host has colons of its
    // own.
    size_t colon = authority.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    host = authority.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    const std::string digits = authority.substr(colon + 1);
    // At most five digits keeps atoi within int; the range check below then rejects values such as
    // 70000.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    port = atoi(digits.c_str());
    if (port < 1 || port > 65535) return false;
    path = slash == std::string::npos ? "" : url.substr(slash);
    while (!path.empty() && path.back() == '/') path.pop_back();
    // The path is the operator's; the id appended to it is always 16 hex digits of ours.
    return path.find_first_of("?#% \r\n") == std::string::npos;
}

static std::string httpDate(time_t t) {
    struct tm parts;
    gmtime_r(&t, &parts);
    char text[64];
    strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

LiveFanout::LiveFanout(const LiveOptions& options) : options_(options) {
    if (!options_.publishUrl.empty()) parseLivePublishUrl(options_.publishUrl, host_, port_, path_);
}

LiveFanout::~LiveFanout() { stop(); }

// A second call while the thread exists does nothing. After stop has joined it, start may be
// called again, which is why the flag is cleared here.
void LiveFanout::start() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (thread_.joinable()) return;
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
}

// The flag is set under the mutex so that a thread between its check and its wait cannot miss the
// wake-up. The join comes after the lock is released, because run needs the mutex to see the flag.
// Messages still queued are not sent.
void LiveFanout::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    arrived_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void LiveFanout::publish(const std::string& liveId, const std::string& message) {
    publishAt(liveId, message, Clock::now());
}

void LiveFanout::publishAt(const std::string& liveId, const std::string& message, Clock::time_point arrived) {
    bool bundle = message.compare(0, 6, "{\"at\":") == 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only bundles give way: a queue holding nothing but end messages grows past the limit
        // instead.
        if (queue_.size() >= options_.queue) {
            // A watcher that misses a bundle sees the gap and fetches the bytes again; an end is kept.
            for (auto it = queue_.begin(); it != queue_.end(); ++it)
                if (it->bundle) {
                    queue_.erase(it);
                    break;
                }
        }
        // run looks only at the front of the queue, so messages go out in the order they were
        // queued, and one with an earlier due time still waits behind those ahead of it.
        queue_.push_back({liveId, message, arrived + std::chrono::milliseconds(options_.delayMs), bundle});
    }
    wake_.notify_one();
}

// For channels held here this counts the polls waiting at this moment, so a watcher between two
// polls is not included. With a front it is the figure from the last refresh, 0 before the first.
int LiveFanout::watchers(const std::string& liveId) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (holdsWatchers()) {
        auto it = channels_.find(liveId);
        return it == channels_.end() ? 0 : it->second.waiting;
    }
    auto it = counts_.find(liveId);
    return it == counts_.end() ? 0 : it->second.watchers;
}

void LiveFanout::run() {
    // Named so that its share of the server's processor time can be told apart (top -H, /proc).
    pthread_setname_np(pthread_self(), "live-publish");
    std::unique_lock<std::mutex> lock(mutex_);
    auto nextTick = Clock::now();
    // The lock is held at the top of each pass. After any work done unlocked, the loop starts
    // over, so the stop flag, the clock and the queue are read afresh.
    while (!stopping_) {
        auto now = Clock::now();
        if (now >= nextTick) {
            lock.unlock();
            refreshCounts();
            lock.lock();
            // Counted from the end of the refresh, so a slow one is not followed at once by
            // another.
            nextTick = Clock::now() + std::chrono::seconds(1);
            continue;
        }
        if (!queue_.empty() && queue_.front().due <= now) {
            Pending p = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            send(p);
            lock.lock();
            continue;
        }
        // Sleeps until the next refresh or the front message's due time, whichever is sooner. An
        // early or spurious wake-up only causes another pass.
        auto until = queue_.empty() ? nextTick : std::min(nextTick, queue_.front().due);
        wake_.wait_until(lock, until);
    }
}

void LiveFanout::send(const Pending& p) {
    auto now = Clock::now();
    if (holdsWatchers()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The first message creates the channel; until then subscribe answers 404. Numbers
            // start at 1, so a poll starting from 0 gets everything kept.
            Channel& channel = channels_[p.id];
            channel.kept.push_back({channel.nextSeq++, time(nullptr), p.text});
            while (channel.kept.size() > options_.kept) channel.kept.pop_front();
            channel.last = now;
        }
        arrived_.notify_all();
        return;
    }
    // Made at the first post and used by this thread alone, so it needs no lock.
    if (!client_) {
        client_.reset(new httplib::Client(host_, port_));
        client_->set_keep_alive(true);
        // Headers and body in two writes: without this each message waits out a delayed ACK.
        client_->set_tcp_nodelay(true);
        client_->set_connection_timeout(1, 0);
        client_->set_read_timeout(2, 0);
        client_->set_write_timeout(2, 0);
    }
    auto result = client_->Post((path_ + "/" + p.id).c_str(), p.text, "application/json");
    // A kept-alive connection the front closed meanwhile fails at once: sent again on a new one (a
    // message twice is one to a watcher, which drops bytes it has).
    if (!result) result = client_->Post((path_ + "/" + p.id).c_str(), p.text, "application/json");
    bool published = result && result->status >= 200 && result->status < 300;
    // Said once a minute at most, however many messages fail.
    if (!published && (lastComplaint_ == Clock::time_point() || now - lastComplaint_ > std::chrono::minutes(1))) {
        lastComplaint_ = now;
        fprintf(stderr, "tiltshot-server: live games cannot be published to %s (%s); watchers fetch the bytes\n",
                options_.publishUrl.c_str(),
                result ? ("status " + std::to_string(result->status)).c_str() : httplib::to_string(result.error()).c_str());
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Recorded whether or not the post succeeded: this entry is what makes refreshCounts ask about
    // the game, until keptMs passes without another message.
    counts_[p.id].published = now;
}

void LiveFanout::refreshCounts() {
    auto now = Clock::now();
    auto keptFor = std::chrono::milliseconds(options_.keptMs);
    std::vector<std::string> ids;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = channels_.begin(); it != channels_.end();) {
            // A channel with a waiting poll must stay, because subscribe holds a reference to it
            // while it sleeps.
            if (it->second.waiting == 0 && now - it->second.last > keptFor) it = channels_.erase(it);
            else ++it;
        }
        for (auto it = counts_.begin(); it != counts_.end();) {
            if (now - it->second.published > keptFor) {
                it = counts_.erase(it);
            } else {
                ids.push_back(it->first);
                ++it;
            }
        }
    }
    // The ids were copied out so that the requests below run without the lock.
    if (holdsWatchers() || ids.empty()) return;
    httplib::Client client(host_, port_);
    client.set_connection_timeout(1, 0);
    client.set_read_timeout(1, 0);
    client.set_keep_alive(true);
    httplib::Headers accept = {{"Accept", "application/json"}};
    for (const std::string& id : ids) {
        auto result = client.Get((path_ + "/" + id).c_str(), accept);
        int watching = 0;
        if (result && result->status == 200) {
            // With exceptions off, a malformed body yields a value that is not an object, and the
            // count becomes 0, as it does for a failed request.
            json info = json::parse(result->body, nullptr, false);
            if (info.is_object() && info["subscribers"].is_number_integer()) watching = info["subscribers"].get<int>();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = counts_.find(id);
        if (it != counts_.end()) {
            it->second.watchers = watching;
            it->second.asked = now;
        }
    }
}

LiveAnswer LiveFanout::subscribe(const std::string& liveId, const std::string& ifModifiedSince,
                                    const std::string& ifNoneMatch) {
    LiveAnswer answer;
    answer.headers.emplace("Vary", "If-None-Match, If-Modified-Since");
    // A first poll starts from the oldest message kept; a later one names the last it had.
    int64_t after = 0;
    // Both headers must be present and the tag all digits. Fewer than 18 of them always fit in 64
    // bits; anything else starts from the oldest message.
    if (!ifModifiedSince.empty() && !ifNoneMatch.empty() &&
        ifNoneMatch.find_first_not_of("0123456789") == std::string::npos && ifNoneMatch.size() < 18)
        after = atoll(ifNoneMatch.c_str());
    auto busy = [&](const std::string& why) {
        answer.status = 503;
        answer.headers.emplace("Retry-After", "5");
        answer.headers.emplace("Content-Type", "application/json");
        answer.body = json{{"error", why}}.dump();
        return answer;
    };
    std::unique_lock<std::mutex> lock(mutex_);
    if (stopping_) return busy("this server is stopping");
    auto it = channels_.find(liveId);
    if (it == channels_.end()) {
        // As the front answers it: no channel is held for a game not being played.
        answer.status = 404;
        answer.headers.emplace("Content-Type", "application/json");
        answer.body = json{{"error", "no such game is being played now"}}.dump();
        return answer;
    }
    Channel& channel = it->second;
    // Finds the first kept message numbered above the last one seen. If 9 to 40 are kept and the
    // watcher had 5, it gets 9, and the gap shows in the tag.
    auto nextOf = [&]() -> const Kept* {
        for (const Kept& k : channel.kept)
            if (k.seq > after) return &k;
        return nullptr;
    };
    const Kept* next = nextOf();
    if (!next) {
        // The limit covers all games together, and counts only polls that have to wait; one with a
        // message ready is answered regardless.
        if (holding_ >= options_.watchers)
            return busy("this server holds " + std::to_string(options_.watchers) +
                        " watchers at most; watch through the front for more");
        holding_++;
        channel.waiting++;
        // The wait releases the mutex, letting send add messages. All channels share this
        // condition, so the test is repeated for this channel on each wake-up.
        arrived_.wait_for(lock, std::chrono::seconds(options_.pollSeconds),
                          [&] { return stopping_ || nextOf() != nullptr; });
        holding_--;
        channel.waiting--;
        next = nextOf();
    }
    // A message that is ready is still delivered during a stop; only an empty-handed poll is
    // turned away.
    if (!next && stopping_) return busy("this server is stopping");
    if (!next) {
        answer.status = 408;
        // Returns the same position, so the next poll can carry on from there.
        answer.headers.emplace("Etag", std::to_string(after));
        return answer;
    }
    // next points into the channel's deque, so the text is copied while the lock is still held.
    answer.body = next->text;
    answer.headers.emplace("Content-Type", "application/json");
    answer.headers.emplace("Last-Modified", httpDate(next->time));
    answer.headers.emplace("Etag", std::to_string(next->seq));
    return answer;
}
