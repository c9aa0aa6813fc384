/*
 * Derives a live game's id from its ticket with HMAC-SHA-256, and tells whether a text has an id's
 * shape.
 */
#include "server/live/live_id.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "common/hex.h"

std::string liveIdOf(const std::string& ticketKey, const std::string& ticketId) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The prefix keeps this value apart from a MAC of the bare ticket id under the same key.
    const std::string text = "live." + ticketId;
    HMAC(EVP_sha256(), ticketKey.data(), (int)ticketKey.size(), (const unsigned char*)text.data(), text.size(), mac,
         &length);
    // 8 bytes give the 16 digits that looksLikeLiveId demands.
    return lowerHex(std::string((const char*)mac, 8));
}

bool looksLikeLiveId(const std::string& text) {
    if (text.size() != 16) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}
