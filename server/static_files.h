// The browser build served from the --web folder, and nothing outside it.
#pragma once

#include <string>

#include "server/api.h"

// The folder with its links resolved, or empty with `error` set when it is not a folder.
std::string resolveWebRoot(const std::string& dir, std::string& error);

// `path` under `root`: the file, or 404 for anything that is not a regular file
// inside the folder once every link is followed.
ApiReply serveStaticFile(const std::string& root, const std::string& path);
