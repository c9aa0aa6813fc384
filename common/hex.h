// Bytes as lowercase hexadecimal digits, two to a byte.
#pragma once

#include <string>

std::string lowerHex(const unsigned char* bytes, size_t size);
inline std::string lowerHex(const std::string& bytes) {
    return lowerHex((const unsigned char*)bytes.data(), bytes.size());
}
