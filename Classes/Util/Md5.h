#pragma once
// md5 of a byte stream, fed as it arrives (OpenSSL's EVP digest). Used to check a
// downloaded package against the digest its update offer names.
#include <cstddef>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

class Md5 {
public:
    Md5();
    ~Md5();
    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;

    // False when the digest cannot be made (the context is then unusable).
    bool ok() const { return ctx_ != nullptr && ok_; }
    void update(const void* data, size_t n);
    // 32 lower-case hex digits; "" when the digest failed. Starts over afterwards.
    std::string hexDigest();

    static std::string of(std::string_view bytes);
    // md5 of a whole file; "" when it cannot be read.
    static std::string ofFile(const std::string& path);
    // 32 hex digits, either case.
    static bool isHexDigest(std::string_view s);
    // Equal as digests: the same 32 hex digits, whatever their case.
    static bool same(std::string_view a, std::string_view b);

private:
    void restart();
    evp_md_ctx_st* ctx_ = nullptr;
    bool ok_ = false;
};
