#include "server/static_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

// The largest file served: the game's data file is a few MB.
const off_t maxStaticFile = 256 << 20;

std::string resolveWebRoot(const std::string& dir, std::string& error) {
    char resolved[PATH_MAX];
    struct stat st;
    if (!realpath(dir.c_str(), resolved) || stat(resolved, &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = "--web " + dir + " is not a folder";
        return "";
    }
    return resolved;
}

static std::string contentType(const std::string& path) {
    static const struct {
        const char* ending;
        const char* type;
    } types[] = {
        {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
        {".wasm", "application/wasm"},         {".data", "application/octet-stream"},
        {".svg", "image/svg+xml"},             {".png", "image/png"},
        {".css", "text/css; charset=utf-8"},   {".json", "application/json"},
        {".webmanifest", "application/manifest+json"}, {".txt", "text/plain; charset=utf-8"},
    };
    for (const auto& t : types) {
        size_t n = strlen(t.ending);
        if (path.size() >= n && path.compare(path.size() - n, n, t.ending) == 0) return t.type;
    }
    return "application/octet-stream";
}

static ApiReply notFound() {
    ApiReply r;
    r.status = 404;
    r.contentType = "text/plain; charset=utf-8";
    r.body = "not found\n";
    return r;
}

ApiReply serveStaticFile(const std::string& root, const std::string& path) {
    // Plain names only: no dot folders, no empty or backslashed parts, no NUL.
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos ||
        path.find('\\') != std::string::npos)
        return notFound();
    std::string relative = path.substr(1);
    if (relative.empty() || relative.back() == '/') relative += "index.html";
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        std::string part = relative.substr(start, end - start);
        if (part.empty() || part[0] == '.') return notFound();
        start = end + 1;
    }
    // Links are followed, and whatever they reach must still be inside the folder.
    std::string joined = root + "/" + relative;
    char resolved[PATH_MAX];
    if (!realpath(joined.c_str(), resolved)) return notFound();
    std::string real = resolved;
    if (real.compare(0, root.size() + 1, root + "/") != 0) return notFound();
    // Only a regular file is opened: opening a FIFO or a device could wait for ever or do something.
    // O_NONBLOCK keeps the open itself from waiting if one is swapped in between.
    struct stat st;
    if (stat(resolved, &st) != 0 || !S_ISREG(st.st_mode)) return notFound();
    int fd = open(resolved, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return notFound();
    auto file = std::make_shared<OpenFile>();
    file->fd = fd;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxStaticFile) return notFound();
    file->size = (size_t)st.st_size;
    ApiReply r;
    r.contentType = contentType(real);
    r.headers.emplace("Cache-Control", "no-cache");
    r.file = file;
    return r;
}

OpenFile::~OpenFile() {
    if (fd >= 0) close(fd);
}
