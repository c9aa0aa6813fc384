/*
 * Passes a stream's name to checkName and hands back its reason, status and spelling of the key.
 */
#include "server/live/live_name.h"

#include "server/table/api.h"
#include "server/table/name_keys.h"

std::string liveNameRefusal(ServerContext& context, const std::string& token, const std::string& name,
                            std::string& key, const std::string& sig, int& status) {
    // With no days every name is accepted, and key and status stay as the caller left them.
    if (!context.days) return "";
    NameCheck check = checkName(*context.days, name, key, sig, token);
    status = check.status;
    if (check.status != 200) return check.why;
    key = check.key;
    return "";
}
