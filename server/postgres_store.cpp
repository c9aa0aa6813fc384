/*
 * Refuses a PostgreSQL store with null and a fixed message, whatever the URL.
 */
#include "server/store.h"

std::unique_ptr<Store> openPostgresStore(const std::string&, std::string& error) {
    error = "PostgreSQL is not built into this server yet";
    return nullptr;
}
