// A stand-in X server that takes connections on the loopback address and never answers them,
// for the start-up tests. Prints the display name to use ("127.0.0.1:N") and then holds every
// connection until it is killed, or for ten minutes at most.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <vector>

static const int x11BasePort = 6000;  // display N listens on TCP port 6000 + N
static const int lifetimeSeconds = 600;

int main() {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;  // any free port; the kernel's are all above 6000
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, (sockaddr*)&address, sizeof address) != 0 || listen(listener, 16) != 0 ||
        getsockname(listener, (sockaddr*)&address, &length) != 0 || ntohs(address.sin_port) <= x11BasePort) {
        perror("silent_display");
        return 1;
    }
    printf("127.0.0.1:%d\n", ntohs(address.sin_port) - x11BasePort);
    fflush(stdout);
    std::vector<int> held;
    time_t end = time(nullptr) + lifetimeSeconds;
    while (time(nullptr) < end) {
        pollfd waiting = {listener, POLLIN, 0};
        if (poll(&waiting, 1, 1000) > 0) {
            int connection = accept(listener, nullptr, nullptr);
            if (connection >= 0) held.push_back(connection);
        }
    }
    return 0;
}
