// The store as the log names it: a database address may hold a password.
#pragma once

#include <string>

// "sqlite:PATH" as it is; a PostgreSQL address as its host and database alone.
std::string storeName(const std::string& url);

// A --db value the server refuses, as safe to show: a mistyped database address or a connection
// string may still hold a password.
std::string refusedStoreName(const std::string& value);
