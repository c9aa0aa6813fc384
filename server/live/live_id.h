// A live game's public name: fixed by its ticket, telling nothing of it to whoever sees the list.
#pragma once

#include <string>

// 16 lowercase hex digits: the ticket id's HMAC under the ticket key, cut short.
std::string liveIdOf(const std::string& ticketKey, const std::string& ticketId);
bool looksLikeLiveId(const std::string& text);
