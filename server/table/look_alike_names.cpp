#include "server/table/look_alike_names.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/uspoof.h>

// A name as the table keeps it: its compatibility forms made plain (NFKC: fullwidth "Ａｎｎ" is
// "Ann"), and each letter that Unicode's confusables give a plain ASCII look-alike for written as
// that one (Cyrillic "Аnn" is "Ann"), so names that look alike are one name, shown as they looked.
std::string foldLookAlikes(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    static USpoofChecker* const checker = [] {
        UErrorCode opened = U_ZERO_ERROR;
        USpoofChecker* c = uspoof_open(&opened);
        return U_SUCCESS(opened) ? c : nullptr;
    }();
    if (U_FAILURE(status) || !checker) return text;
    // Text that is not UTF-8 is left for the name's own check to refuse, not mended here.
    icu::UnicodeString given = icu::UnicodeString::fromUTF8(text);
    std::string back;
    if (given.toUTF8String(back) != text) return text;
    icu::UnicodeString plain = nfkc->normalize(given, status);
    if (U_FAILURE(status)) return text;
    icu::UnicodeString folded;
    for (int32_t i = 0; i < plain.length();) {
        UChar32 c = plain.char32At(i);
        i += U16_LENGTH(c);
        icu::UnicodeString one(c), skeleton;
        UErrorCode skeletonStatus = U_ZERO_ERROR;
        if (c >= 0x80) uspoof_getSkeletonUnicodeString(checker, 0, one, skeleton, &skeletonStatus);
        bool ascii = c >= 0x80 && U_SUCCESS(skeletonStatus) && skeleton.length() == 1 && skeleton[0] > 0x20 &&
                     skeleton[0] < 0x7F;
        folded += ascii ? skeleton : one;
    }
    std::string out;
    folded.toUTF8String(out);
    return out;
}


static USpoofChecker* spoofChecker() {
    static USpoofChecker* const checker = [] {
        UErrorCode opened = U_ZERO_ERROR;
        USpoofChecker* c = uspoof_open(&opened);
        return U_SUCCESS(opened) ? c : nullptr;
    }();
    return checker;
}

static bool caseFolded(icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* folding = icu::Normalizer2::getNFKCCasefoldInstance(status);
    if (U_SUCCESS(status)) text = folding->normalize(text, status);
    return U_SUCCESS(status);
}

static bool skeleton(icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString out;
    if (!spoofChecker()) return false;
    uspoof_getSkeletonUnicodeString(spoofChecker(), 0, text, out, &status);
    if (U_SUCCESS(status)) text = out;
    return U_SUCCESS(status);
}

std::string lookAlikeKey(const std::string& name) {
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(name);
    // A skeleton may hold capitals ("O" for "0"): folded once more, so "B0B" is "bob" too.
    if (!caseFolded(text) || !skeleton(text) || !caseFolded(text)) return name;
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::vector<std::string> lookAlikeKeys(const std::string& name) {
    std::vector<std::string> keys{lookAlikeKey(name)};
    // Folding case first loses what capitals look like: "BiII" (capital i) is "Bill" to the eye.
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(name);
    std::string asSeen;
    if (skeleton(text) && caseFolded(text)) {
        text.toUTF8String(asSeen);
        asSeen = lookAlikeKey(asSeen);
        if (asSeen != keys[0]) keys.push_back(asSeen);
    }
    return keys;
}
