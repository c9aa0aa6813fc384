#include "server/store/store_name.h"

// The address's host and path, without the user, password and parameters.
static std::string hostAndPath(const std::string& url, size_t scheme) {
    std::string rest = url.substr(scheme + 3);
    size_t query = rest.find('?');
    if (query != std::string::npos) rest.resize(query);
    // The last @ however the password is written: an unescaped / or @ in it must not show it.
    size_t at = rest.rfind('@');
    if (at != std::string::npos) rest = rest.substr(at + 1);
    return rest;
}

std::string storeName(const std::string& url) {
    if (url.rfind("sqlite:", 0) == 0) return url;
    size_t scheme = url.find("://");
    if (scheme == std::string::npos) return "an unknown store";
    return "PostgreSQL at " + hostAndPath(url, scheme);
}

std::string refusedStoreName(const std::string& value) {
    size_t scheme = value.find("://");
    if (scheme != std::string::npos) return value.substr(0, scheme + 3) + hostAndPath(value, scheme);
    if (value.find_first_of("= @?") != std::string::npos) return "that connection string (not shown: it may hold a password)";
    return value;
}
