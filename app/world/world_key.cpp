/*
 * Holds one P-256 private key in memory and signs names with it. loadWorldKey reads the PEM file,
 * or makes a key, writes it and reads it back, so the key in use is the one on disk.
 * worldPublicKey and signName use the static key it leaves, and give an empty string until a load
 * has succeeded. Both turn OpenSSL's binary output into text through base64Url.
 */
#include "app/world/world_key.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/safe_file.h"
#include "common/write_all.h"

static const size_t maxKeyFileBytes = 16384;  // a PEM key is a few hundred bytes
static EVP_PKEY* key = nullptr;

std::string base64Url(const unsigned char* bytes, size_t length) {
    // Four characters for each group of three bytes begun, and one for the NUL that
    // EVP_EncodeBlock adds: 64 bytes need 4 * 22 + 1 = 89, and 86 characters remain once the two
    // padding signs are dropped.
    std::vector<unsigned char> text(4 * ((length + 2) / 3) + 1);
    int n = EVP_EncodeBlock(text.data(), bytes, (int)length);
    std::string out;
    for (int i = 0; i < n; i++) {
        char c = (char)text[i];
        if (c == '=') break;
        out += c == '+' ? '-' : c == '/' ? '_' : c;
    }
    return out;
}

static bool isP256(EVP_PKEY* candidate) {
    char group[64] = "";
    size_t length = 0;
    // prime256v1 is OpenSSL's name for P-256. Another type or curve is refused here, as signName
    // counts on r and s fitting 32 bytes each.
    return EVP_PKEY_is_a(candidate, "EC") &&
           EVP_PKEY_get_utf8_string_param(candidate, "group", group, sizeof group, &length) &&
           strcmp(group, "prime256v1") == 0;
}

// The key in a file's text, or nullptr.
static EVP_PKEY* keyOfText(const std::string& text) {
    BIO* bio = BIO_new_mem_buf(text.data(), (int)text.size());
    EVP_PKEY* read = bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    if (read && !isP256(read)) {
        EVP_PKEY_free(read);
        read = nullptr;
    }
    return read;
}

// The file's text; false with errno when it cannot be read (ENOENT: there is none).
static bool readSmallFile(const char* path, std::string& text) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[4096];
    ssize_t n;
    text.clear();
    while ((n = read(fd, buffer, sizeof buffer)) > 0 && text.size() < maxKeyFileBytes) text.append(buffer, n);
    // n is still positive only when the loop stopped at the size limit, which is told as EFBIG;
    // errno is kept now because close may change it.
    int saved = n > 0 ? EFBIG : errno;
    close(fd);
    errno = saved;
    return n == 0;
}

// A new key's text written whole to a private file beside path, reaching the disk, then linked to
// path: a crash leaves no half key, and of two games making one at once the first to link wins.
static bool writeNewKey(const char* path, const std::string& text, std::string& why) {
    char folder[pathRoom], temporary[pathRoom];
    folderOf(path, folder);
    makeFolders(folder);
    // The temporary file lies in path's own folder because link cannot cross filesystems.
    if (snprintf(temporary, sizeof temporary, "%s.XXXXXX", path) >= (int)sizeof temporary) {
        why = "the path is too long";
        return false;
    }
    int fd = mkstemp(temporary);  // mode 0600
    if (fd < 0) {
        why = strerror(errno);
        return false;
    }
    bool written = writeAll(fd, text.data(), text.size()) && fsync(fd) == 0;
    int saved = errno;
    if (close(fd) != 0 && written) {
        written = false;
        saved = errno;
    }
    // link, unlike rename, fails when path exists, so a key already there is not replaced. EEXIST
    // counts as success: loadWorldKey then reads the key that is there.
    if (written && link(temporary, path) != 0 && errno != EEXIST) {
        written = false;
        saved = errno;
    }
    unlink(temporary);
    if (!written) {
        why = strerror(saved);
        return false;
    }
    // Syncing the folder makes the new name last through a crash; the fsync above covered only the
    // file's contents.
    int folderFd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        fsync(folderFd);
        close(folderFd);
    }
    return true;
}

static std::string pemOf(EVP_PKEY* made) {
    BIO* bio = BIO_new(BIO_s_mem());
    std::string text;
    if (bio && PEM_write_bio_PrivateKey(bio, made, nullptr, nullptr, 0, nullptr, nullptr)) {
        char* data = nullptr;
        long n = BIO_get_mem_data(bio, &data);
        text.assign(data, n);
    }
    BIO_free(bio);
    return text;
}

bool loadWorldKey(const char* path, std::string& why) {
    std::string text;
    if (!readSmallFile(path, text)) {
        if (errno != ENOENT) {
            why = std::string("it cannot be read: ") + strerror(errno);
            return false;
        }
        EVP_PKEY* made = EVP_EC_gen("P-256");
        std::string pem = made ? pemOf(made) : "";
        EVP_PKEY_free(made);
        if (pem.empty()) {
            why = "no key could be made";
            return false;
        }
        if (!writeNewKey(path, pem, why)) return false;
        // Another game may have linked its key first: the file's is the one.
        if (!readSmallFile(path, text)) {
            why = std::string("it cannot be read: ") + strerror(errno);
            return false;
        }
    }
    EVP_PKEY* read = keyOfText(text);
    if (!read) {
        why = "it is not a P-256 private key in PEM";
        return false;
    }
    // The old key is freed only once a new one has parsed, so a failed load leaves the earlier key
    // in use.
    EVP_PKEY_free(key);
    key = read;
    return true;
}

std::string worldPublicKey() {
    if (!key) return "";
    unsigned char* der = nullptr;
    // With der null, i2d_PUBKEY allocates the buffer itself, to be released with OPENSSL_free.
    int length = i2d_PUBKEY(key, &der);
    if (length <= 0) return "";
    std::string out = base64Url(der, length);
    OPENSSL_free(der);
    return out;
}

std::string signName(const std::string& name, const std::string& subject) {
    if (!key) return "";
    std::string text = "tiltshot name 1\n" + name + "\n" + subject;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    unsigned char der[128];
    size_t length = sizeof der;
    bool signedText = context && EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key) == 1 &&
                      EVP_DigestSign(context, der, &length, (const unsigned char*)text.data(), text.size()) == 1;
    EVP_MD_CTX_free(context);
    if (!signedText) return "";
    // OpenSSL gives DER; the table takes r and s as two 32-byte numbers side by side, as WebCrypto does.
    const unsigned char* p = der;
    ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, (long)length);
    if (!sig) return "";
    unsigned char raw[64];
    const BIGNUM *r = nullptr, *s = nullptr;
    ECDSA_SIG_get0(sig, &r, &s);
    // DER drops leading zeros, so r or s may take fewer than 32 bytes; padding on the left keeps s
    // at byte 32 even when r has only 31. Both numbers belong to sig, so they are copied out
    // before it is freed.
    bool whole = BN_bn2binpad(r, raw, 32) == 32 && BN_bn2binpad(s, raw + 32, 32) == 32;
    ECDSA_SIG_free(sig);
    return whole ? base64Url(raw, sizeof raw) : "";
}
