/*
 * Ties player names to ECDSA P-256 keys and tells whether a name may be used. checkName puts the
 * key into its one canonical spelling, verifies the signature, then asks the NameStore who holds
 * the name or a look-alike; it writes nothing. bindName is the step that claims, and expects the
 * name as shown and the key as checkName returned it. Holders are compared as plain strings, so a
 * key in any other spelling would look like another player's.
 */
#include "server/table/name_keys.h"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/x509.h>

#include <memory>

#include "common/player_name.h"
#include "server/table/look_alike_names.h"

// Far above a P-256 SPKI's 91 bytes: anything longer is not worth decoding.
static const size_t longestKeyText = 256;

// Decodes base64url without padding, 6 bits a character. "Ag" gives 0 and 32, twelve bits: the
// byte 0x02 and four zero bits left over. "Ah" would leave 0001 and is refused, as otherwise both
// would spell the same byte. A lone last character leaves 6 bits, too few for a byte, and is
// refused too. `bytes` may hold a partial result when this returns false.
static bool fromBase64url(const std::string& text, std::string& bytes) {
    bytes.clear();
    uint32_t bits = 0;
    int held = 0;
    for (char c : text) {
        int v = c >= 'A' && c <= 'Z' ? c - 'A' : c >= 'a' && c <= 'z' ? c - 'a' + 26 : c >= '0' && c <= '9' ? c - '0' + 52
                : c == '-' ? 62 : c == '_' ? 63 : -1;
        if (v < 0) return false;
        // Old bits run off the top of the 32, which does no harm: no more than the lowest 12 are
        // still to be read.
        bits = bits << 6 | (uint32_t)v;
        held += 6;
        if (held >= 8) {
            held -= 8;
            bytes += (char)((bits >> held) & 0xFF);
        }
    }
    // One spelling per key: no stray character, no bits left over.
    return held < 6 && (bits & ((1u << held) - 1)) == 0;
}

static std::string toBase64url(const unsigned char* data, size_t size) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string text;
    uint32_t bits = 0;
    int held = 0;
    for (size_t i = 0; i < size; i++) {
        bits = bits << 8 | data[i];
        held += 8;
        while (held >= 6) {
            held -= 6;
            text += alphabet[(bits >> held) & 63];
        }
    }
    // The last 2 or 4 bits are filled up with zeros on the right, the only ending fromBase64url
    // takes: the byte 0x02 becomes "Ag".
    if (held > 0) text += alphabet[(bits << (6 - held)) & 63];
    return text;
}

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Returns an empty Key for whatever is not a P-256 public key, so callers need only test the
// pointer.
static Key parseKey(const std::string& text) {
    std::string der;
    if (text.size() > longestKeyText || !fromBase64url(text, der)) return Key(nullptr, EVP_PKEY_free);
    const unsigned char* p = (const unsigned char*)der.data();
    // d2i_PUBKEY moves `p` past what it read, which is how bytes trailing after the key are
    // noticed.
    Key key(d2i_PUBKEY(nullptr, &p, (long)der.size()), EVP_PKEY_free);
    // The whole text is the key, and the key is P-256's.
    if (!key || p != (const unsigned char*)der.data() + der.size() || EVP_PKEY_base_id(key.get()) != EVP_PKEY_EC)
        return Key(nullptr, EVP_PKEY_free);
    char curve[64] = "";
    size_t length = 0;
    if (EVP_PKEY_get_utf8_string_param(key.get(), "group", curve, sizeof curve, &length) != 1 ||
        std::string(curve) != SN_X9_62_prime256v1)
        return Key(nullptr, EVP_PKEY_free);
    return key;
}

bool readPublicKey(const std::string& text, std::string& canonical) {
    Key key = parseKey(text);
    if (!key) return false;
    // The same key in its compressed form is the same player.
    EVP_PKEY_set_utf8_string_param(key.get(), "point-format", "uncompressed");
    unsigned char* der = nullptr;
    // Given a null pointer, i2d_PUBKEY allocates the buffer itself, to be freed with OPENSSL_free.
    int size = i2d_PUBKEY(key.get(), &der);
    if (size <= 0) return false;
    canonical = toBase64url(der, (size_t)size);
    OPENSSL_free(der);
    return true;
}

bool nameSignatureHolds(const std::string& canonicalKey, const std::string& signature, const std::string& name,
                        const std::string& subject) {
    Key key = parseKey(canonicalKey);
    std::string raw;
    // 64 bytes take 86 characters in base64url, so the limit of 100 only spares decoding long
    // text.
    if (!key || signature.size() > 100 || !fromBase64url(signature, raw) || raw.size() != 64) return false;
    std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> sig(ECDSA_SIG_new(), ECDSA_SIG_free);
    BIGNUM* r = BN_bin2bn((const unsigned char*)raw.data(), 32, nullptr);
    BIGNUM* s = BN_bin2bn((const unsigned char*)raw.data() + 32, 32, nullptr);
    // Once ECDSA_SIG_set0 succeeds, `sig` owns r and s and frees them; until then they are freed
    // here, and BN_free takes null.
    if (!sig || !r || !s || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
        BN_free(r);
        BN_free(s);
        return false;
    }
    unsigned char* der = nullptr;
    // OpenSSL verifies ECDSA signatures in DER, so the raw r and s are encoded again first.
    int derSize = i2d_ECDSA_SIG(sig.get(), &der);
    if (derSize <= 0) return false;
    // The subject is part of what is signed, so a signature made for one game does not hold for
    // another.
    const std::string message = "tiltshot name 1\n" + name + "\n" + subject;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Compared with 1, since these calls may report failure as 0 or as a negative number.
    bool holds = context && EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1 &&
                 EVP_DigestVerify(context.get(), der, (size_t)derSize, (const unsigned char*)message.data(),
                                  message.size()) == 1;
    OPENSSL_free(der);
    return holds;
}

// Whether a key other than `key` holds the name or a look-alike of it.
static bool heldByAnother(NameStore& names, const std::string& shown, const std::string& key) {
    // With an empty `key`, any holder at all is another.
    for (const std::string& folded : lookAlikeKeys(shown)) {
        std::string holder = names.nameHolder(folded);
        if (!holder.empty() && holder != key) return true;
    }
    return false;
}

bool bindName(NameStore& names, const std::string& shown, const std::string& key) {
    if (key.empty()) return !heldByAnother(names, shown, key);
    bool held = true;
    // claimName stands before `held` so that it runs for each form; the other way round, the first
    // form lost would stop the rest from being claimed.
    for (const std::string& folded : lookAlikeKeys(shown)) held = names.claimName(folded, key) == key && held;
    return held;
}

NameCheck checkName(NameStore& names, const std::string& name, const std::string& key, const std::string& signature,
                    const std::string& subject) {
    NameCheck check;
    auto refuse = [&](int status, const std::string& why) {
        check.status = status;
        check.why = why;
        return check;
    };
    // Half a pair is refused rather than treated as unsigned.
    if (key.empty() != signature.empty())
        return refuse(400, "a signed name needs both the key and the signature (&key=...&sig=...)");
    if (!key.empty()) {
        if (!readPublicKey(key, check.key))
            return refuse(400, "the key is not an ECDSA P-256 public key (its SPKI in base64url)");
        // Checked over `name` as it was sent, before folding, since that is the text the player
        // signed.
        if (!nameSignatureHolds(check.key, signature, name, subject))
            return refuse(403, "the signature is not this key's over this name and this game");
    }
    std::string shown;
    // The status stays 200 here, so a caller must still check the name's form, as whyNameRefused
    // does.
    if (!acceptPlayerName(foldLookAlikes(name), shown)) return check;  // the name's own check tells why
    if (!heldByAnother(names, shown, check.key)) return check;
    if (check.key.empty())
        return refuse(403, "the name \"" + shown + "\", or one that looks like it, belongs to the player who first "
                           "signed it; sign with that player's key or choose another name");
    return refuse(403, "the name \"" + shown + "\", or one that looks like it, belongs to another player's key; "
                       "choose another name");
}

std::string whyNameRefused(NameStore& names, const std::string& name, const std::string& key,
                           const std::string& signature, const std::string& subject) {
    NameCheck check = checkName(names, name, key, signature, subject);
    if (check.status != 200) return check.why;
    std::string shown;
    // checkName lets a malformed name through with 200; without this second look it would be
    // reported as allowed.
    if (!acceptPlayerName(foldLookAlikes(name), shown))
        return "a name is 1 to 16 visible characters of UTF-8, without control or invisible characters";
    return "";
}
