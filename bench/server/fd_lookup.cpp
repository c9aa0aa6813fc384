// What finding a new connection's socket costs the server with many connections open: N loopback
// connections held in this process (both ends, as the server holds its own and the front's), then
// the lookup timed for 200 of them spread over the set, each first seen on a thread of its own,
// as a new connection is by a request thread.
//   tiltshot_fd_lookup N...
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "server/edge/pipelined.h"

static bool measure(int connections) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener, (sockaddr*)&address, sizeof address) != 0 || listen(listener, 4096) != 0 ||
        getsockname(listener, (sockaddr*)&address, &length) != 0)
        return false;
    int localPort = ntohs(address.sin_port);
    std::vector<int> open, clientPorts;
    for (int i = 0; i < connections; i++) {
        int client = socket(AF_INET, SOCK_STREAM, 0);
        if (client < 0 || connect(client, (sockaddr*)&address, sizeof address) != 0) {
            perror("tiltshot_fd_lookup: connect");
            return false;
        }
        int served = accept(listener, nullptr, nullptr);
        if (served < 0) return false;
        sockaddr_in own{};
        socklen_t ownLength = sizeof own;
        getsockname(client, (sockaddr*)&own, &ownLength);
        clientPorts.push_back(ntohs(own.sin_port));
        open.push_back(client);
        open.push_back(served);
    }
    double seconds = 0;
    int timed = 0;
    int step = connections / 200 > 0 ? connections / 200 : 1;
    for (int i = 0; i < connections; i += step) {
        std::thread first([&] {
            auto start = std::chrono::steady_clock::now();
            sentAhead("127.0.0.1", clientPorts[i], localPort, 0);
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        });
        first.join();
        timed++;
    }
    printf("%-58s %9.3f ms  (mean of %d)\n",
           ("a new connection's socket found among " + std::to_string(connections) + " connections").c_str(),
           seconds / timed * 1000, timed);
    for (int fd : open) close(fd);
    close(listener);
    return true;
}

int main(int argc, char** argv) {
    rlimit limit;
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    for (int i = 1; i < argc; i++)
        if (!measure(atoi(argv[i]))) return 1;
    return 0;
}
