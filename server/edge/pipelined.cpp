#include "server/edge/pipelined.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

static bool portsOf(int fd, int& remotePort, int& localPort, std::string& remoteAddress) {
    sockaddr_storage peer{}, own{};
    socklen_t peerLength = sizeof peer, ownLength = sizeof own;
    if (getpeername(fd, (sockaddr*)&peer, &peerLength) != 0 || getsockname(fd, (sockaddr*)&own, &ownLength) != 0)
        return false;
    char text[INET6_ADDRSTRLEN] = "";
    if (peer.ss_family == AF_INET) {
        remotePort = ntohs(((sockaddr_in*)&peer)->sin_port);
        localPort = ntohs(((sockaddr_in*)&own)->sin_port);
        inet_ntop(AF_INET, &((sockaddr_in*)&peer)->sin_addr, text, sizeof text);
    } else if (peer.ss_family == AF_INET6) {
        remotePort = ntohs(((sockaddr_in6*)&peer)->sin6_port);
        localPort = ntohs(((sockaddr_in6*)&own)->sin6_port);
        inet_ntop(AF_INET6, &((sockaddr_in6*)&peer)->sin6_addr, text, sizeof text);
    } else {
        return false;
    }
    remoteAddress = text;
    return true;
}

static bool isConnection(int fd, const std::string& remoteAddress, int remotePort, int localPort) {
    // The peer's port alone tells nearly every other connection apart, in one call instead of two:
    // with thousands open, the scan below costs a new connection that much less.
    sockaddr_storage peer{};
    socklen_t peerLength = sizeof peer;
    if (getpeername(fd, (sockaddr*)&peer, &peerLength) != 0) return false;
    int port = peer.ss_family == AF_INET    ? ntohs(((sockaddr_in*)&peer)->sin_port)
               : peer.ss_family == AF_INET6 ? ntohs(((sockaddr_in6*)&peer)->sin6_port)
                                            : -1;
    if (port != remotePort) return false;
    int peerPort = 0, ownPort = 0;
    std::string address;
    return portsOf(fd, peerPort, ownPort, address) && peerPort == remotePort && ownPort == localPort &&
           address == remoteAddress;
}

// Room in the process's table of descriptors: every open one is below it.
static int descriptorRoom() {
    FILE* status = fopen("/proc/self/status", "re");
    if (!status) return -1;
    char line[256];
    int room = -1;
    while (fgets(line, sizeof line, status))
        if (sscanf(line, "FDSize: %d", &room) == 1) break;
    fclose(status);
    return room;
}

// The library does not tell a handler its socket: found once per connection among the
// process's open files, by the two ends' addresses. Trying each number below the table's room
// costs about a third of listing /proc/self/fd, which the kernel builds entry by entry (9 ms
// with 10,000 open); the listing stays for a process whose status cannot be read.
static int findSocket(const std::string& remoteAddress, int remotePort, int localPort) {
    int room = descriptorRoom();
    if (room > 0) {
        for (int fd = 0; fd < room; fd++)
            if (isConnection(fd, remoteAddress, remotePort, localPort)) return fd;
        return -1;
    }
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return -1;
    int found = -1;
    while (dirent* entry = readdir(dir)) {
        char* end = nullptr;
        long fd = strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == dirfd(dir)) continue;
        if (isConnection((int)fd, remoteAddress, remotePort, localPort)) {
            found = (int)fd;
            break;
        }
    }
    closedir(dir);
    return found;
}

bool sentAhead(const std::string& remoteAddress, int remotePort, int localPort, size_t requestBytes) {
    // Each connection is served whole by one thread, one request after another.
    thread_local int socketFd = -1;
    thread_local int port = -1;
    thread_local std::string address;
    thread_local unsigned long long accounted = 0;
    if (socketFd < 0 || port != remotePort || address != remoteAddress ||
        !isConnection(socketFd, remoteAddress, remotePort, localPort)) {
        socketFd = findSocket(remoteAddress, remotePort, localPort);
        port = remotePort;
        address = remoteAddress;
        accounted = 0;
    }
    accounted += requestBytes;
    tcp_info info{};
    socklen_t length = sizeof info;
    if (socketFd < 0 || getsockopt(socketFd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
        length < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
        return false;
    if (info.tcpi_bytes_received > accounted) return true;
    // A guess past what came (a header sent without its space) is not carried to the next request.
    accounted = info.tcpi_bytes_received;
    return false;
}
