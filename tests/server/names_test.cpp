// Names that look alike made one, players' keys read in one spelling and their signatures over a
// name and a game, and the days of the server's clock.
#include "server/table/name_keys.h"

#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>
#include <string>

#include "server/table/day_clock.h"
#include "server/table/look_alike_names.h"

namespace {

// Two names count as one when their key lists share at least one key. A name can have several
// readings, so comparing just the first keys would miss pairs that meet on a later one.
bool oneName(const std::string& a, const std::string& b) {
    for (const std::string& x : lookAlikeKeys(a))
        for (const std::string& y : lookAlikeKeys(b))
            if (x == y) return true;
    return false;
}

TEST(LookAlikeNames, CaseAndConfusablesAreOneName) {
    struct Case {
        const char* a;
        const char* b;
        bool one;
    } cases[] = {
        {"Ann", "ANN", true},
        {"Ann", "\xD0\x90nn", true},                      // Cyrillic capital A
        {"ann", "\xD0\xB0nn", true},                      // Cyrillic small a
        {"Ann", "\xEF\xBC\xA1\xEF\xBD\x8E\xEF\xBD\x8E", true},  // fullwidth
        {"Bill", "BiII", true},                           // capital i for l
        {"Bill", "BILL", true},
        {"B0B", "bob", true},
        {"Stra\xC3\x9F" "e", "STRASSE", true},            // the sharp s folds to ss
        {"Ann", "Anna", false},
        {"Ann", "Ben", false},
        {"bill", "biii", false},
    };
    for (const Case& c : cases) EXPECT_EQ(oneName(c.a, c.b), c.one) << c.a << " / " << c.b;
}

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Writes unpadded base64url: 64 bytes give 85 full characters and 2 bits over, so 86 characters in
// all.
std::string base64url(const unsigned char* data, size_t size) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string text;
    unsigned bits = 0;
    int held = 0;
    for (size_t i = 0; i < size; i++) {
        // Old bits are not cleared: they shift off the top of the unsigned value, and the mask of
        // 63 drops the rest. At most 4 unwritten bits wait here, so 12 are enough at a time.
        bits = bits << 8 | data[i];
        held += 8;
        while (held >= 6) text += alphabet[(bits >> (held -= 6)) & 63];
    }
    // The leftover 2 or 4 bits go to the top of a last character, with zeros below them.
    if (held > 0) text += alphabet[(bits << (6 - held)) & 63];
    return text;
}

// With a null pointer passed in, i2d_PUBKEY allocates the DER buffer itself, so it must be
// released with OPENSSL_free.
std::string publicKey(EVP_PKEY* key, bool compressed = false) {
    if (compressed) EVP_PKEY_set_utf8_string_param(key, "point-format", "compressed");
    unsigned char* der = nullptr;
    int size = i2d_PUBKEY(key, &der);
    std::string text = base64url(der, (size_t)size);
    OPENSSL_free(der);
    // The point format is a setting on the caller's key, so it is put back; otherwise later plain
    // calls would write the compressed form too.
    if (compressed) EVP_PKEY_set_utf8_string_param(key, "point-format", "uncompressed");
    return text;
}

// r||s, as WebCrypto gives it.
std::string sign(EVP_PKEY* key, const std::string& name, const std::string& subject) {
    std::string message = "tiltshot name 1\n" + name + "\n" + subject;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    unsigned char der[128];
    // Goes in as the buffer's capacity and comes out as the signature's length, which varies in
    // DER.
    size_t size = sizeof der;
    EXPECT_EQ(EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key), 1);
    EXPECT_EQ(EVP_DigestSign(context, der, &size, (const unsigned char*)message.data(), message.size()), 1);
    EVP_MD_CTX_free(context);
    const unsigned char* p = der;
    ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, (long)size);
    unsigned char raw[64];
    // Padding to 32 bytes keeps s at offset 32 even when r has leading zero bytes.
    BN_bn2binpad(ECDSA_SIG_get0_r(sig), raw, 32);
    BN_bn2binpad(ECDSA_SIG_get0_s(sig), raw + 32, 32);
    ECDSA_SIG_free(sig);
    return base64url(raw, 64);
}

TEST(NameKeys, ASignatureHoldsForItsNameAndGameAlone) {
    Key key(EVP_EC_gen("P-256"), EVP_PKEY_free), other(EVP_EC_gen("P-256"), EVP_PKEY_free);
    const std::string game(64, 'a'), anotherGame(64, 'b');
    std::string canonical, otherCanonical;
    ASSERT_TRUE(readPublicKey(publicKey(key.get()), canonical));
    ASSERT_TRUE(readPublicKey(publicKey(other.get()), otherCanonical));
    std::string signature = sign(key.get(), "Ann", game);
    EXPECT_TRUE(nameSignatureHolds(canonical, signature, "Ann", game));
    EXPECT_FALSE(nameSignatureHolds(canonical, signature, "Anne", game));
    EXPECT_FALSE(nameSignatureHolds(canonical, signature, "Ann", anotherGame));
    EXPECT_FALSE(nameSignatureHolds(otherCanonical, signature, "Ann", game));
    std::string flipped = signature;
    // Character 20 holds bits 120 to 125, inside r; the choice of letter makes sure it really
    // changes.
    flipped[20] = flipped[20] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(nameSignatureHolds(canonical, flipped, "Ann", game));
    // 80 characters carry only 60 bytes, and the next case carries 67, so neither is the 64 of r
    // and s.
    EXPECT_FALSE(nameSignatureHolds(canonical, signature.substr(0, 80), "Ann", game));
    EXPECT_FALSE(nameSignatureHolds(canonical, signature + "AAAA", "Ann", game));
}

TEST(NameKeys, AKeyHasOneSpellingAndIsP256) {
    Key key(EVP_EC_gen("P-256"), EVP_PKEY_free), wider(EVP_EC_gen("P-384"), EVP_PKEY_free);
    std::string plain, fromCompressed, ignored;
    ASSERT_TRUE(readPublicKey(publicKey(key.get()), plain));
    EXPECT_EQ(plain, publicKey(key.get()));
    // The same key compressed is the same player, not a second one.
    ASSERT_NE(publicKey(key.get(), true), plain);
    ASSERT_TRUE(readPublicKey(publicKey(key.get(), true), fromCompressed));
    EXPECT_EQ(fromCompressed, plain);
    // The extra "A" leaves the key's own characters intact and only lengthens the text, so a
    // reader that ignored a tail would accept a second spelling.
    const std::string refused[] = {publicKey(wider.get()), plain + "=", plain + "A", plain.substr(1), "", "not a key",
                                   std::string(300, 'A')};
    for (const std::string& text : refused) EXPECT_FALSE(readPublicKey(text, ignored)) << text;
}

TEST(DayClock, DaysAreUtcDatesWrittenOneWay) {
    int64_t start;
    ASSERT_TRUE(dayStartMs("2027-01-04", start));
    EXPECT_EQ(start, 1799020800000);
    EXPECT_EQ(dayOf(start), "2027-01-04");
    // A day runs from its first millisecond up to, but not including, the next day's.
    EXPECT_EQ(dayOf(start - 1), "2027-01-03");
    EXPECT_EQ(dayOf(start + msPerDay - 1), "2027-01-04");
    // Needs division rounding down: rounding toward zero would put -1 in 1970-01-01.
    EXPECT_EQ(dayOf(-1), "1969-12-31");
    // "2027-02-30" has the right shape but is no date, and "+027" would pass a number parser that
    // takes signs.
    for (const char* text : {"2027-02-30", "2027-1-04", "2027-01-4", "today", "", "2027-01-04x", "+027-01-04"})
        EXPECT_FALSE(dayStartMs(text, start)) << text;
}

}  // namespace
