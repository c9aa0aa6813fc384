// The player's key: made once, private, kept whole, and signing as the world table checks it.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/world/world_key.h"

static std::vector<unsigned char> fromBase64Url(std::string text) {
    for (char& c : text) c = c == '-' ? '+' : c == '_' ? '/' : c;
    while (text.size() % 4) text += '=';
    std::vector<unsigned char> out(text.size());
    int n = EVP_DecodeBlock(out.data(), (const unsigned char*)text.data(), (int)text.size());
    if (n < 0) return {};
    size_t padding = text.size() - text.find_last_not_of('=') - 1;
    out.resize(n - padding);
    return out;
}

// Checks a signature as the server does: the public key's DER, r||s, SHA-256 of the name's text.
static bool verifies(const std::string& publicKey, const std::string& sig, const std::string& text) {
    std::vector<unsigned char> der = fromBase64Url(publicKey), raw = fromBase64Url(sig);
    if (raw.size() != 64) return false;
    const unsigned char* p = der.data();
    EVP_PKEY* key = d2i_PUBKEY(nullptr, &p, (long)der.size());
    ECDSA_SIG* s = ECDSA_SIG_new();
    ECDSA_SIG_set0(s, BN_bin2bn(raw.data(), 32, nullptr), BN_bin2bn(raw.data() + 32, 32, nullptr));
    unsigned char* sigDer = nullptr;
    int sigLength = i2d_ECDSA_SIG(s, &sigDer);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    bool good = key && EVP_DigestVerifyInit(context, nullptr, EVP_sha256(), nullptr, key) == 1 &&
                EVP_DigestVerify(context, sigDer, sigLength, (const unsigned char*)text.data(), text.size()) == 1;
    EVP_MD_CTX_free(context);
    OPENSSL_free(sigDer);
    ECDSA_SIG_free(s);
    EVP_PKEY_free(key);
    return good;
}

static std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

static std::vector<std::string> folderNames(const std::string& folder) {
    std::vector<std::string> names;
    DIR* d = opendir(folder.c_str());
    while (dirent* e = d ? readdir(d) : nullptr)
        if (e->d_name[0] != '.') names.push_back(e->d_name);
    if (d) closedir(d);
    return names;
}

class WorldKeyTest : public ::testing::Test {
protected:
    std::string folder;
    void SetUp() override {
        char room[] = "/tmp/tiltshot-key-XXXXXX";
        ASSERT_TRUE(mkdtemp(room));
        folder = room;
    }
    void TearDown() override {
        for (const std::string& name : folderNames(folder + "/data")) unlink((folder + "/data/" + name).c_str());
        for (const std::string& name : folderNames(folder)) {
            unlink((folder + "/" + name).c_str());
            rmdir((folder + "/" + name).c_str());
        }
        rmdir(folder.c_str());
    }
};

TEST_F(WorldKeyTest, MadeOnFirstUsePrivateAndTheSameKeyEverAfter) {
    std::string path = folder + "/data/key.pem", why;
    ASSERT_TRUE(loadWorldKey(path.c_str(), why)) << why;
    struct stat made;
    ASSERT_EQ(stat(path.c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 0777, 0600u);
    // Nothing half-made is left beside it.
    EXPECT_EQ(folderNames(folder + "/data"), std::vector<std::string>{"key.pem"});
    std::string first = worldPublicKey(), text = fileText(path);
    ASSERT_FALSE(first.empty());
    ASSERT_TRUE(loadWorldKey(path.c_str(), why)) << why;
    EXPECT_EQ(worldPublicKey(), first);
    EXPECT_EQ(fileText(path), text);
}

TEST_F(WorldKeyTest, SignsTheNameAndTheSubjectAsTheTableChecksThem) {
    std::string path = folder + "/key.pem", why;
    ASSERT_TRUE(loadWorldKey(path.c_str(), why)) << why;
    std::string digest(64, 'a'), sig = signName("Ann", digest);
    EXPECT_TRUE(verifies(worldPublicKey(), sig, "tiltshot name 1\nAnn\n" + digest));
    // The signature holds for this name and this game alone.
    EXPECT_FALSE(verifies(worldPublicKey(), sig, "tiltshot name 1\nann\n" + digest));
    EXPECT_FALSE(verifies(worldPublicKey(), sig, "tiltshot name 1\nAnn\n" + std::string(64, 'b')));
    // No padding and only the URL's alphabet: it goes into a query as it is.
    for (const std::string& text : {sig, worldPublicKey()})
        EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos);
}

// A key file that cannot be read as one may be the player's only copy of their name: it stays.
TEST_F(WorldKeyTest, AFileThatIsNoKeyIsRefusedAndKept) {
    const char* const texts[] = {"", "not a key\n",
                                 "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        std::string path = folder + "/key.pem", why;
        { std::ofstream(path) << text; }
        EXPECT_FALSE(loadWorldKey(path.c_str(), why));
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(fileText(path), text);
    }
}
