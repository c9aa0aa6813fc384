// Signs a name for the world table's tests as a client would: makes the P-256 key pair in KEYFILE
// when it is not there, then prints the public key and the signature over NAME and SUBJECT, both
// base64url, on one line.
//   tiltshot_sign_name KEYFILE NAME SUBJECT
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <string>

static std::string base64url(const unsigned char* data, size_t size) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string text;
    unsigned bits = 0;
    int held = 0;
    for (size_t i = 0; i < size; i++) {
        bits = bits << 8 | data[i];
        held += 8;
        while (held >= 6) {
            held -= 6;
            text += alphabet[(bits >> held) & 63];
        }
    }
    if (held > 0) text += alphabet[(bits << (6 - held)) & 63];
    return text;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: tiltshot_sign_name KEYFILE NAME SUBJECT\n");
        return 2;
    }
    EVP_PKEY* key = nullptr;
    if (FILE* f = fopen(argv[1], "r")) {
        key = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
        fclose(f);
    } else {
        key = EVP_EC_gen("P-256");
        FILE* out = fopen(argv[1], "w");
        if (!key || !out || PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr) != 1) return 1;
        fclose(out);
    }
    if (!key) return 1;
    unsigned char* der = nullptr;
    int derSize = i2d_PUBKEY(key, &der);
    const std::string message = std::string("tiltshot name 1\n") + argv[2] + "\n" + argv[3];
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    unsigned char signature[128];
    size_t signatureSize = sizeof signature;
    if (derSize <= 0 || EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key) != 1 ||
        EVP_DigestSign(context, signature, &signatureSize, (const unsigned char*)message.data(), message.size()) != 1)
        return 1;
    // OpenSSL's DER as the r||s the table takes (WebCrypto's form).
    const unsigned char* p = signature;
    ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, (long)signatureSize);
    unsigned char raw[64];
    if (!sig || BN_bn2binpad(ECDSA_SIG_get0_r(sig), raw, 32) != 32 || BN_bn2binpad(ECDSA_SIG_get0_s(sig), raw + 32, 32) != 32)
        return 1;
    printf("%s %s\n", base64url(der, (size_t)derSize).c_str(), base64url(raw, 64).c_str());
    return 0;
}
