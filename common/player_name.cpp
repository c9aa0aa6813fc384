#include "common/player_name.h"

#include <vector>

const size_t maxNameCharacters = 16;

// Strict UTF-8: no overlong forms, surrogates or values past U+10FFFF.
static bool decodeUtf8(const std::string& text, std::vector<char32_t>& out) {
    const unsigned char* s = (const unsigned char*)text.data();
    size_t n = text.size(), i = 0;
    while (i < n) {
        unsigned char c = s[i];
        int extra;
        char32_t cp, min;
        if (c < 0x80) { cp = c; extra = 0; min = 0; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; extra = 1; min = 0x80; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; extra = 2; min = 0x800; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; extra = 3; min = 0x10000; }
        else return false;
        if (n - i <= (size_t)extra) return false;
        for (int k = 1; k <= extra; k++) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        out.push_back(cp);
        i += extra + 1;
    }
    return true;
}

static bool isSpace(char32_t c) {
    return c == ' ' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Controls, format characters and the other code points that show nothing or can turn the text
// around it (Unicode's Cc, Cf, Zl, Zp, default-ignorables, noncharacters, private use).
static bool isHidden(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    if (c == 0xAD || c == 0x34F || c == 0x61C || c == 0x115F || c == 0x1160 || c == 0x17B4 || c == 0x17B5 ||
        c == 0x180E || c == 0x3164 || c == 0xFEFF || c == 0xFFA0)
        return true;
    if ((c >= 0x600 && c <= 0x605) || c == 0x6DD || c == 0x70F || c == 0x8E2 || (c >= 0x180B && c <= 0x180F))
        return true;
    if ((c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F)) return true;
    if ((c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFFF0 && c <= 0xFFFB)) return true;
    if ((c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE) return true;
    if ((c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000) return true;
    // Drawn as nothing though they are neither spaces nor controls: the braille blank, a blank
    // notehead.
    if (c == 0x2800 || c == 0x1D159) return true;
    if (c == 0x110BD || c == 0x110CD || (c >= 0x13430 && c <= 0x1343F) || (c >= 0x1BCA0 && c <= 0x1BCA3) ||
        (c >= 0x1D173 && c <= 0x1D17A) || (c >= 0xE0000 && c <= 0xE0FFF))
        return true;
    return false;
}

bool acceptPlayerName(const std::string& raw, std::string& name) {
    // Longer than any name could be, whatever it holds: not worth decoding.
    if (raw.size() > 4 * maxNameCharacters + 256) return false;
    std::vector<char32_t> points;
    if (!decodeUtf8(raw, points)) return false;
    size_t begin = 0, end = points.size();
    size_t byteBegin = 0, byteEnd = raw.size();
    auto width = [](char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; };
    while (begin < end && isSpace(points[begin])) byteBegin += width(points[begin++]);
    while (end > begin && isSpace(points[end - 1])) byteEnd -= width(points[--end]);
    if (end == begin || end - begin > maxNameCharacters) return false;
    for (size_t i = begin; i < end; i++)
        if (isHidden(points[i])) return false;
    name = raw.substr(byteBegin, byteEnd - byteBegin);
    return true;
}
