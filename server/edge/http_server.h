// HTTP over the request handler: cpp-httplib's server with the limits of the options, a line on
// standard error for each request.
#pragma once

#include "server/table/api.h"

// Listens and serves until SIGTERM or SIGINT; returns the exit status.
int serveHttp(ServerContext& context);
