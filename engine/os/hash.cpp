/*
 * Digests, keyed digests and random bytes come from OpenSSL and leave as lowercase hex, with an
 * empty string standing for failure. The file digest feeds the same incremental hasher as the
 * in-memory one, so equal content gives equal text.
 */
#include "os/hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <vector>

namespace eng {
namespace {

constexpr char kHex[] = "0123456789abcdef";

std::string to_hex(const unsigned char* p, std::size_t n) {
    std::string out;
    out.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        // High half first: byte 0xAF becomes "af".
        out.push_back(kHex[p[i] >> 4]);
        out.push_back(kHex[p[i] & 15]);
    }
    return out;
}

struct MdFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

class Sha256 {
public:
    Sha256() : ctx_(EVP_MD_CTX_new()) { ok_ = ctx_ && EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) == 1; }
    void update(const void* p, std::size_t n) {
        // One failure sticks: later updates are skipped and hex() answers empty.
        if (ok_ && n) ok_ = EVP_DigestUpdate(ctx_.get(), p, n) == 1;
    }
    // Finishes the digest, so call it once, after the last update.
    std::string hex() {
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        if (!ok_ || EVP_DigestFinal_ex(ctx_.get(), md, &len) != 1) return {};
        return to_hex(md, len);
    }

private:
    std::unique_ptr<EVP_MD_CTX, MdFree> ctx_;
    bool ok_ = false;
};

}  // namespace

std::string sha256_hex(std::string_view data) {
    Sha256 h;
    h.update(data.data(), data.size());
    return h.hex();
}

std::string sha256_file_hex(const std::string& path) {
    struct stat st {};
    // Only regular files pass; opening a named pipe, for example, could block.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    Sha256 h;
    std::vector<char> buf(1 << 16);
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        // The last read usually fails for being short, yet its bytes still count, so gcount
        // decides.
        std::streamsize got = in.gcount();
        if (got > 0) h.update(buf.data(), static_cast<std::size_t>(got));
    }
    if (in.bad()) return {};
    return h.hex();
}

std::string secure_random_hex(std::size_t n) {
    // The 1 MiB cap also keeps the cast to int below in range.
    if (n > (1u << 20)) return {};
    std::vector<unsigned char> bytes(n);
    if (n && RAND_bytes(bytes.data(), static_cast<int>(n)) != 1) return {};
    return to_hex(bytes.data(), n);
}

std::string hmac_sha256_hex(std::string_view key, std::string_view data) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    static const unsigned char empty = 0;
    // An empty view may hold a null pointer, so a real address goes with the zero length.
    const void* k = key.empty() ? static_cast<const void*>(&empty) : key.data();
    const unsigned char* d = data.empty() ? &empty : reinterpret_cast<const unsigned char*>(data.data());
    if (!HMAC(EVP_sha256(), k, static_cast<int>(key.size()), d, data.size(), md, &len)) return {};
    return to_hex(md, len);
}

bool same_secret(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // CRYPTO_memcmp takes the same time wherever the bytes differ; only a length mismatch returns
    // early.
    return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace eng
