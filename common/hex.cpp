/*
 * Looks up each byte's high four bits, then its low four, so 0x3c becomes "3c".
 */
#include "common/hex.h"

std::string lowerHex(const unsigned char* bytes, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * size);
    for (size_t i = 0; i < size; i++) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}
