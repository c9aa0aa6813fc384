/*
 * Shortens a store's address for the log by cutting its user part and query.
 */
#include "server/store_name.h"

std::string storeName(const std::string& url) {
    if (url.rfind("sqlite:", 0) == 0) return url;
    size_t scheme = url.find("://");
    if (scheme == std::string::npos) return "an unknown store";
    std::string rest = url.substr(scheme + 3);
    // An @ after the first slash belongs to the path.
    size_t at = rest.rfind('@', rest.find('/'));
    if (at != std::string::npos) rest = rest.substr(at + 1);
    size_t query = rest.find('?');
    if (query != std::string::npos) rest.resize(query);
    return "PostgreSQL at " + rest;
}
