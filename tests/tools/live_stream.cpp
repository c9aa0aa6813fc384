// Streams a recorded game to the world table as a player's game would stream it: a bundle of the
// replay's own bytes every so often, as far as the game's clock has come in real time, each
// POSTed to /api/live with its ticket and where it starts. For the server's tests and its load
// benchmark.
//
//   tiltshot_live_stream URL TICKET FILE [name=NAME] [every=MS] [speed=X] [slow=AT_S:FOR_S:X]
//                        [upto=BYTES] [from=BYTES] [start=MS] [log=FILE] [quiet]
// speed=X plays the whole game X times as fast as it was recorded; slow= plays it at X from AT_S
// seconds into the stream for FOR_S seconds; upto= stops once that many bytes are acknowledged
// (a connection lost); from= first asks where the server's copy ends (an empty bundle) and goes on
// from there, or from BYTES when the server does not answer; start=MS paces the game as begun at
// MS since the Unix epoch (a player's game goes on while its connection is down); log=FILE writes
// "AT SENT ANSWERED" for each bundle taken (where it starts, and the wall clock in milliseconds as it
// was sent and as its answer came), so a watcher's arrival can be set against the player's send.
// Every answer is printed, one line
// "STATUS BODY"; at the end "sent N bundles, check delay p50 P ms, p99 Q ms, max R ms". Exits 0
// when the whole game is acknowledged, 3 when the server refuses a bundle (409, 410 ...), 2 on a
// fault or a server that stops answering for 30 s.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "replay/replay_format.h"

static std::string host;
static int port = 0;
static int sock = -1;

static bool connectServer() {
    if (sock >= 0) return true;
    sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    inet_pton(AF_INET, host.c_str(), &a.sin_addr);
    if (connect(sock, (sockaddr*)&a, sizeof a) != 0) {
        close(sock);
        sock = -1;
        return false;
    }
    int one = 1;
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    timeval t = {30, 0};
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
    return true;
}

static void dropConnection() {
    if (sock >= 0) close(sock);
    sock = -1;
}

// One POST on the kept connection; status 0 when the server could not be reached.
static int post(const std::string& path, const std::string& body, std::string& answer) {
    for (int attempt = 0; attempt < 2; attempt++) {
        if (!connectServer()) return 0;
        std::string head = "POST " + path + " HTTP/1.1\r\nHost: " + host +
                           "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\n\r\n";
        std::string all = head + body;
        size_t sent = 0;
        while (sent < all.size()) {
            ssize_t n = send(sock, all.data() + sent, all.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += (size_t)n;
        }
        std::string in;
        char buf[65536];
        size_t headEnd = std::string::npos;
        long length = -1;
        bool closeAfter = false;
        while (true) {
            if (headEnd == std::string::npos) {
                headEnd = in.find("\r\n\r\n");
                if (headEnd != std::string::npos) {
                    std::string h = in.substr(0, headEnd);
                    std::string lower = h;
                    for (char& c : lower) c = (char)tolower(c);
                    size_t cl = lower.find("content-length:");
                    length = cl == std::string::npos ? 0 : atol(lower.c_str() + cl + 15);
                    closeAfter = lower.find("connection: close") != std::string::npos;
                }
            }
            if (headEnd != std::string::npos && in.size() >= headEnd + 4 + (size_t)length) break;
            ssize_t n = recv(sock, buf, sizeof buf, 0);
            if (n <= 0) break;
            in.append(buf, (size_t)n);
        }
        if (headEnd == std::string::npos || in.size() < headEnd + 4 + (size_t)length) {
            dropConnection();
            if (sent == all.size() && !in.empty()) return 0;
            continue;  // a kept connection the server had closed: once more on a new one
        }
        answer = in.substr(headEnd + 4, (size_t)length);
        while (!answer.empty() && answer.back() == '\n') answer.pop_back();
        int status = atoi(in.c_str() + 9);
        if (closeAfter) dropConnection();
        return status;
    }
    return 0;
}

static std::string uri(const std::string& text) {
    std::string out;
    char hex[4];
    for (unsigned char c : text) {
        if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') out += (char)c;
        else {
            snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

static long haveOf(const std::string& answer) {
    size_t at = answer.find("\"have\":");
    return at == std::string::npos ? -1 : atol(answer.c_str() + at + 7);
}

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: tiltshot_live_stream URL TICKET FILE [name=NAME] [every=MS] [speed=X] [slow=AT:FOR:X] [upto=N] [from=N] [start=MS] [log=FILE] [quiet]\n");
        return 2;
    }
    std::string url = argv[1];
    if (url.rfind("http://", 0) != 0) return 2;
    std::string hostPort = url.substr(7);
    size_t colon = hostPort.rfind(':');
    host = hostPort.substr(0, colon);
    port = atoi(hostPort.c_str() + colon + 1);
    std::string ticket = argv[2];
    std::ifstream in(argv[3], std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string name;
    long every = 250, upto = -1, from = -1;
    double speed = 1, slowAt = -1, slowFor = 0, slowBy = 1;
    bool quiet = false;
    long long startMs = 0;
    FILE* log = nullptr;
    for (int i = 4; i < argc; i++) {
        std::string a = argv[i];
        if (a.rfind("name=", 0) == 0) name = a.substr(5);
        else if (a.rfind("every=", 0) == 0) every = atol(a.c_str() + 6);
        else if (a.rfind("speed=", 0) == 0) speed = atof(a.c_str() + 6);
        else if (a.rfind("upto=", 0) == 0) upto = atol(a.c_str() + 5);
        else if (a.rfind("from=", 0) == 0) from = atol(a.c_str() + 5);
        else if (a.rfind("slow=", 0) == 0) sscanf(a.c_str() + 5, "%lf:%lf:%lf", &slowAt, &slowFor, &slowBy);
        else if (a.rfind("start=", 0) == 0) startMs = atoll(a.c_str() + 6);
        else if (a.rfind("log=", 0) == 0) {
            if (!(log = fopen(a.c_str() + 4, "w"))) return 2;
        } else if (a == "quiet") quiet = true;
        else return 2;
    }
    // Where each operation ends, and the clock reading it stands at.
    ReplayDecoder d((const unsigned char*)bytes.data(), bytes.size());
    ReplayHeader header;
    if (!d.header(header)) {
        fprintf(stderr, "tiltshot_live_stream: %s: %s\n", argv[3], d.error.c_str());
        return 2;
    }
    std::vector<std::pair<size_t, uint32_t>> ends;
    ends.emplace_back(d.at, 0);
    ReplayOp op;
    bool clockRead = false;
    uint32_t first = 0, last = 0;
    while (d.next(op)) {
        if (op.kind == OpFrame || op.kind == OpTick) {
            if (!clockRead) first = op.tick;
            clockRead = true;
            last = op.tick;
        }
        ends.emplace_back(d.at, clockRead ? last - first : 0);
    }
    std::string path = "/api/live?ticket=" + uri(ticket) + (name.empty() ? "" : "&name=" + uri(name));
    long have = 0;
    std::string answer;
    if (from >= 0) {
        int status = post(path + "&at=0", "", answer);
        long told = haveOf(answer);
        if (!quiet) printf("%d %s\n", status, answer.c_str());
        have = status == 200 && told >= 0 ? told : from;
    }
    std::vector<double> delays;
    auto wallMs = [] {
        return (long long)std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch()).count();
    };
    auto start = std::chrono::steady_clock::now();
    if (startMs > 0) {
        long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
        start -= std::chrono::milliseconds(now - startMs);
    }
    // The game's clock at a wall time into the stream.
    auto gameMs = [&](double wallS) {
        double g;
        if (slowAt < 0 || wallS <= slowAt) g = wallS * speed;
        else if (wallS <= slowAt + slowFor) g = slowAt * speed + (wallS - slowAt) * speed * slowBy;
        else g = slowAt * speed + slowFor * speed * slowBy + (wallS - slowAt - slowFor) * speed;
        return g * 1000;
    };
    size_t next = 0;
    int refused = 0;
    int unreachable = 0;  // bundles in a row the server did not answer
    for (long n = 0;; n++) {
        double wallS = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        double g = gameMs(wallS);
        while (next < ends.size() && ends[next].second <= g) next++;
        size_t end = next == 0 ? ends[0].first : ends[next - 1].first;
        if (upto >= 0) end = std::min<size_t>(end, (size_t)upto);
        if ((long)end > have) {
            std::string body = bytes.substr((size_t)have, end - (size_t)have);
            auto sent = std::chrono::steady_clock::now();
            long long sentMs = wallMs();
            int status = post(path + "&at=" + std::to_string(have), body, answer);
            delays.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count());
            if (!quiet || status != 200) printf("%d %s\n", status, answer.c_str());
            fflush(stdout);
            if (log && status == 200) {
                fprintf(log, "%ld %lld %lld\n", have, sentMs, wallMs());
                fflush(log);
            }
            unreachable = status == 0 ? unreachable + 1 : 0;
            if (status == 200) have = haveOf(answer);
            else if (unreachable * every > 30000) {
                fprintf(stderr, "tiltshot_live_stream: the server has not answered for 30 s\n");
                return 2;
            } else if (status == 429 || status == 503 || status == 0) {
                // Sent again after a moment, as a client keeps its game.
            } else {
                refused = status;
                break;
            }
        }
        if (have >= (long)bytes.size() || (upto >= 0 && have >= upto)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(every));
    }
    if (log) fclose(log);
    std::sort(delays.begin(), delays.end());
    auto at = [&](double q) { return delays.empty() ? 0.0 : delays[std::min(delays.size() - 1, (size_t)(q * delays.size()))]; };
    printf("sent %zu bundles, check delay p50 %.1f ms, p99 %.1f ms, max %.1f ms\n", delays.size(), at(0.5), at(0.99),
           delays.empty() ? 0.0 : delays.back());
    return refused ? 3 : 0;
}
