#include "server/table/disk_room.h"

#include <sys/statvfs.h>

bool roomForAGame(const std::string& storeUrl, uint64_t needed) {
    const std::string sqlite = "sqlite:";
    if (storeUrl.compare(0, sqlite.size(), sqlite) != 0) return true;
    std::string path = storeUrl.substr(sqlite.size());
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct statvfs room;
    if (statvfs(folder.c_str(), &room) != 0) return false;
    // f_bavail: what an unprivileged writer may still use, as the service runs.
    return (uint64_t)room.f_bavail * room.f_frsize >= needed;
}
