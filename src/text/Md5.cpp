#include "text/Md5.h"

#include <openssl/evp.h>

namespace quillon::text {
namespace {

// MD5 fetched from the provider once, and one context per thread: a
// one-shot EVP_Digest looks the algorithm up again on every call, which costs
// more than hashing a signed request or a picture address.
const EVP_MD* md5Algorithm() {
    static EVP_MD* const algorithm = EVP_MD_fetch(nullptr, "MD5", nullptr);
    return algorithm;
}

class DigestContext {
  public:
    DigestContext() : m_context(EVP_MD_CTX_new()) {}
    ~DigestContext() { EVP_MD_CTX_free(m_context); }
    DigestContext(const DigestContext&) = delete;
    DigestContext& operator=(const DigestContext&) = delete;
    EVP_MD_CTX* get() const { return m_context; }

  private:
    EVP_MD_CTX* m_context;
};

std::string md5Digits(std::string_view bytes, const char* digits) {
    thread_local const DigestContext context;
    const EVP_MD* algorithm = md5Algorithm();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (algorithm == nullptr || context.get() == nullptr ||
        EVP_DigestInit_ex2(context.get(), algorithm, nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
        return {};
    }
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        out.push_back(digits[digest[i] >> 4]);
        out.push_back(digits[digest[i] & 0x0F]);
    }
    return out;
}

} // namespace

std::string md5Hex(std::string_view bytes) {
    return md5Digits(bytes, "0123456789abcdef");
}

std::string md5Mid16(std::string_view bytes) {
    return md5Hex(bytes).substr(8, 16);
}

std::string md5UpperHex(std::string_view bytes) {
    return md5Digits(bytes, "0123456789ABCDEF");
}

} // namespace quillon::text
