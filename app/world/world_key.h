// The player's key for the world table: a P-256 key pair in key.pem, private to the player, made on
// first use; the table binds a name to the first key that sends a game under it.
#pragma once

#include <string>

// Loads the key at path, or makes it there when there is none. False with why; a file that is there
// but cannot be read as a key is never written over (it may be the player's only copy).
bool loadWorldKey(const char* path, std::string& why);

// The key's public half as the table takes it (base64url of its SubjectPublicKeyInfo); empty with
// no key loaded.
std::string worldPublicKey();

// The signature of NAME on SUBJECT (a replay's SHA-256 in hex, or a ticket's token) as the table
// checks it: base64url of r||s over the SHA-256 of the name's text. Empty with no key loaded.
std::string signName(const std::string& name, const std::string& subject);

// Base64url without padding.
std::string base64Url(const unsigned char* bytes, size_t length);
