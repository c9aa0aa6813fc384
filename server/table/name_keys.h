// Names that stay their players': the first game the table keeps under a name with a key binds the
// (folded) name to that key, and later games under it must be signed by it. Keys are ECDSA P-256;
// a key travels as base64url (no padding) of its SPKI DER, a signature as base64url of r||s (32
// bytes each) over "tiltshot name 1\n" NAME "\n" SUBJECT, SUBJECT being the replay's SHA-256 in
// lowercase hex for a game, the ticket token for a live stream.
#pragma once

#include <string>

#include "server/store/day_store.h"

// The key in one spelling (the uncompressed point's SPKI, base64url); false when `text` is not a
// P-256 public key.
bool readPublicKey(const std::string& text, std::string& canonical);
// Whether `signature` is the key's over the name and the subject.
bool nameSignatureHolds(const std::string& canonicalKey, const std::string& signature, const std::string& name,
                        const std::string& subject);

struct NameCheck {
    int status = 200;  // 400 for a key or signature not in shape, 403 when refused
    std::string why;   // the refusal, a sentence for the player
    std::string key;   // the signing key, canonical; empty for an unsigned name
};
// May `name` (as sent, the signed text) be used with this key and signature (both empty: unsigned)
// for `subject`? Looks up who holds the name; binds nothing.
NameCheck checkName(NameStore& names, const std::string& name, const std::string& key, const std::string& signature,
                    const std::string& subject);
// Binds the name (as shown, checked) and its look-alikes to `key` where no key holds them; true when
// the key holds them all now. Unsigned (`key` empty): true when no key holds any.
bool bindName(NameStore& names, const std::string& shown, const std::string& key);
// The same as checkName, for callers that need only the answer: empty when allowed, else why not.
std::string whyNameRefused(NameStore& names, const std::string& name, const std::string& key,
                           const std::string& signature, const std::string& subject);
