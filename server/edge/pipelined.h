// Whether a client sent more on its connection than the requests answered so far: cpp-httplib
// reads ahead and throws away whatever follows a request in what it read, so a request sent
// before the answer to the one ahead of it would be lost without a word.
#pragma once

#include <cstddef>
#include <string>

// The request just read (at least requestBytes on the wire) leaves bytes of the client's
// unaccounted for. Called once for each request on the calling thread's connection.
bool sentAhead(const std::string& remoteAddress, int remotePort, int localPort, size_t requestBytes);
