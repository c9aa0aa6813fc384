// The browser build served from the --web folder, and nothing outside it.
#pragma once

#include <string>

#include "server/table/api.h"

// The folder with its links resolved, or empty with `error` set when it is not a folder.
std::string resolveWebRoot(const std::string& dir, std::string& error);

// `path` under `root`: the file, or 404 for anything that is not a regular file
// inside the folder once every link is followed. Where the folder holds a copy compressed with a
// coding the request's Accept-Encoding takes (`X.br`, `X.gz`), that copy is sent instead. Each
// answer carries the sent copy's ETag; an If-None-Match naming it is answered 304 without a body.
ApiReply serveStaticFile(const std::string& root, const std::string& path, const std::string& acceptEncoding = "",
                         const std::string& ifNoneMatch = "");

// Whether an Accept-Encoding header's value takes `coding` (by name or `*`, at a weight above 0).
bool acceptsEncoding(const std::string& acceptEncoding, const std::string& coding);
