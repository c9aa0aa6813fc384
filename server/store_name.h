// The store as the log names it: a database address may hold a password.
#pragma once

#include <string>

// "sqlite:PATH" as it is; a PostgreSQL address as its host and database alone.
std::string storeName(const std::string& url);
