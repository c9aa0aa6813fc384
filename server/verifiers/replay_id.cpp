/*
 * Names bytes by their SHA-256 in hex and tests text for that form alone, not whether such a game
 * exists.
 */
#include "server/verifiers/replay_id.h"

#include <openssl/sha.h>

#include "common/hex.h"

std::string sha256Hex(const std::string& bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256((const unsigned char*)bytes.data(), bytes.size(), digest);
    return lowerHex(digest, sizeof digest);
}

bool looksLikeReplayId(const std::string& text) {
    // Two digits per byte, 2 * 32 = 64; without this, empty text would pass the loop.
    if (text.size() != 2 * SHA256_DIGEST_LENGTH) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}
