/*
 * Feeds bytes to one OpenSSL digest context and gives the result as hex text. A failed step clears
 * ok_, which turns later updates into no-ops and makes hexDigest return an empty string before it
 * tries to start the context over. The static helpers run a digest of their own.
 */
#include "Util/Md5.h"

#include <openssl/evp.h>

#include <cctype>
#include <cstdio>

Md5::Md5() : ctx_(EVP_MD_CTX_new()) { restart(); }

Md5::~Md5() { EVP_MD_CTX_free(ctx_); }

void Md5::restart() { ok_ = ctx_ && EVP_DigestInit_ex(ctx_, EVP_md5(), nullptr) == 1; }

void Md5::update(const void* data, size_t n) {
    if (ok_ && n > 0) ok_ = EVP_DigestUpdate(ctx_, data, n) == 1;
}

std::string Md5::hexDigest() {
    unsigned char raw[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    std::string hex;
    if (ok_ && EVP_DigestFinal_ex(ctx_, raw, &len) == 1) {
        static const char digits[] = "0123456789abcdef";
        for (unsigned int i = 0; i < len; ++i) {
            // High half first: 0xAF gives "af".
            hex += digits[raw[i] >> 4];
            hex += digits[raw[i] & 15];
        }
    }
    restart();
    return hex;
}

std::string Md5::of(std::string_view bytes) {
    Md5 m;
    m.update(bytes.data(), bytes.size());
    return m.hexDigest();
}

std::string Md5::ofFile(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    Md5 m;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) m.update(buf, n);
    // fread returns 0 both at the end and on an error, so the stream is asked before it is closed.
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    return failed ? std::string() : m.hexDigest();
}

bool Md5::isHexDigest(std::string_view s) {
    if (s.size() != 32) return false;
    for (unsigned char c : s)
        if (!std::isxdigit(c)) return false;
    return true;
}

bool Md5::same(std::string_view a, std::string_view b) {
    // Guarantees 32 characters for the loop, and keeps two empty results of failed digests from
    // matching.
    if (!isHexDigest(a) || !isHexDigest(b)) return false;
    for (size_t i = 0; i < 32; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}
