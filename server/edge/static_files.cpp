#include "server/edge/static_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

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

// The file at `relative` under `root`, opened, or null for anything that is not a regular file
// inside the folder once every link is followed.
static std::shared_ptr<OpenFile> openInside(const std::string& root, const std::string& relative, std::string* real = nullptr,
                                            std::string* tag = nullptr, struct timespec* modified = nullptr) {
    // Links are followed, and whatever they reach must still be inside the folder.
    std::string joined = root + "/" + relative;
    char resolved[PATH_MAX];
    if (!realpath(joined.c_str(), resolved)) return nullptr;
    std::string reached = resolved;
    if (reached.compare(0, root.size() + 1, root + "/") != 0) return nullptr;
    if (real) *real = reached;
    // Only a regular file is opened: opening a FIFO or a device could wait for ever or do something.
    // O_NONBLOCK keeps the open itself from waiting if one is swapped in between.
    struct stat st;
    if (stat(resolved, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    int fd = open(resolved, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return nullptr;
    auto file = std::make_shared<OpenFile>();
    file->fd = fd;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxStaticFile) return nullptr;
    file->size = (size_t)st.st_size;
    if (modified) *modified = st.st_mtim;
    // Names this version of the file: a browser that holds it is told so rather than sent it again.
    if (tag) {
        char text[80];
        snprintf(text, sizeof text, "\"%llx-%llx-%lx\"", (unsigned long long)st.st_size,
                 (unsigned long long)st.st_ino, (long)st.st_mtim.tv_sec * 1000000000L + st.st_mtim.tv_nsec);
        *tag = text;
    }
    return file;
}

// Whether an If-None-Match value names `tag` (or is *); a weak tag matches its strong form.
static bool tagMatches(const std::string& ifNoneMatch, const std::string& tag) {
    size_t start = 0;
    while (start < ifNoneMatch.size()) {
        size_t end = ifNoneMatch.find(',', start);
        if (end == std::string::npos) end = ifNoneMatch.size();
        std::string item = ifNoneMatch.substr(start, end - start);
        start = end + 1;
        item.erase(0, item.find_first_not_of(" \t"));
        item.erase(item.find_last_not_of(" \t") + 1);
        if (item.compare(0, 2, "W/") == 0) item.erase(0, 2);
        if (item == "*" || item == tag) return true;
    }
    return false;
}

bool acceptsEncoding(const std::string& acceptEncoding, const std::string& coding) {
    bool named = false, any = false;
    size_t start = 0;
    while (start <= acceptEncoding.size()) {
        size_t end = acceptEncoding.find(',', start);
        if (end == std::string::npos) end = acceptEncoding.size();
        std::string item = acceptEncoding.substr(start, end - start);
        start = end + 1;
        size_t semicolon = item.find(';');
        std::string name = item.substr(0, semicolon);
        name.erase(0, name.find_first_not_of(" \t"));
        name.erase(name.find_last_not_of(" \t") + 1);
        // q=0 refuses a coding; any other weight takes it.
        bool refused = false;
        if (semicolon != std::string::npos) {
            std::string parameter = item.substr(semicolon + 1);
            parameter.erase(0, parameter.find_first_not_of(" \t"));
            if (parameter.size() > 2 && (parameter[0] == 'q' || parameter[0] == 'Q') && parameter[1] == '=')
                refused = strtod(parameter.c_str() + 2, nullptr) <= 0;
        }
        if (strcasecmp(name.c_str(), coding.c_str()) == 0) {
            if (refused) return false;
            named = true;
        } else if (name == "*") {
            any = !refused;
        }
    }
    return named || any;
}

ApiReply serveStaticFile(const std::string& root, const std::string& path, const std::string& acceptEncoding,
                         const std::string& ifNoneMatch) {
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
    std::string real, tag;
    struct timespec modified;
    std::shared_ptr<OpenFile> file = openInside(root, relative, &real, &tag, &modified);
    if (!file) return notFound();
    ApiReply r;
    // The type is the file's own, whichever copy is sent.
    r.contentType = contentType(real);
    r.headers.emplace("Cache-Control", "no-cache");
    r.file = file;
    // A compressed copy beside the file (made by the build) is sent to a browser that takes it.
    static const struct {
        const char* coding;
        const char* ending;
    } copies[] = {{"br", ".br"}, {"gzip", ".gz"}};
    bool compressed = false;
    std::string sentTag = tag;
    for (const auto& copy : copies) {
        std::string packedTag;
        struct timespec packedModified;
        std::shared_ptr<OpenFile> packed = openInside(root, relative + copy.ending, nullptr, &packedTag, &packedModified);
        // A copy older than its file is of an earlier version (the file changed by hand since); to the
        // second, as tools that keep a file's time on its copy keep it.
        if (!packed || packedModified.tv_sec < modified.tv_sec) continue;
        compressed = true;
        if (r.file == file && acceptsEncoding(acceptEncoding, copy.coding)) {
            r.file = packed;
            r.headers.emplace("Content-Encoding", copy.coding);
            sentTag = packedTag;
        }
    }
    if (compressed) r.headers.emplace("Vary", "Accept-Encoding");
    r.headers.emplace("ETag", sentTag);
    if (!ifNoneMatch.empty() && tagMatches(ifNoneMatch, sentTag)) {
        r.status = 304;
        r.file = nullptr;
    }
    return r;
}

OpenFile::~OpenFile() {
    if (fd >= 0) close(fd);
}
