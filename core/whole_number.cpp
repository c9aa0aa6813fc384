/*
 * Scans unsigned decimals digit by digit; the whole-text reader adds the end and minimum checks.
 */
#include "core/whole_number.h"

bool readDigits(const char*& text, int max, int& out) {
    if (*text < '0' || *text > '9') return false;
    long value = 0;
    int digits = 0;
    while (*text >= '0' && *text <= '9') {
        // Leading zeros count too: 0000000001 is refused.
        if (++digits > 9) return false;
        value = value * 10 + (*text++ - '0');
    }
    // Stored even when over max, so callers must check the result.
    out = (int)value;
    return value <= max;
}

bool readWholeNumber(const char* text, int min, int max, int& out) {
    if (!text) return false;
    int value = 0;
    if (!readDigits(text, max, value) || *text != '\0' || value < min) return false;
    out = value;
    return true;
}
