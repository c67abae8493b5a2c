#include "xtypes/md5.hpp"

#include <openssl/evp.h>

#include <memory>

#include "fatal.hpp"

namespace zorvane::xtypes {

namespace {

// Fetched once: the digest named on each call is looked up in the provider store under its lock,
// which costs more than hashing a key. Kept for the life of the process.
const EVP_MD* md5_method() {
  static const EVP_MD* const method = EVP_MD_fetch(nullptr, "MD5", nullptr);
  return method;
}

struct ContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// One digest context per thread, initialised again for each digest: a context made and freed
// per call costs more than hashing a short key.
EVP_MD_CTX* thread_context() {
  thread_local const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
  return context.get();
}

}  // namespace

Md5Digest md5(std::span<const std::uint8_t> bytes) {
  Md5Digest digest{};
  unsigned int length = 0;
  const EVP_MD* method = md5_method();
  EVP_MD_CTX* context = thread_context();
  if (method == nullptr || context == nullptr ||
      EVP_DigestInit_ex2(context, method, nullptr) != 1 ||
      EVP_DigestUpdate(context, bytes.data(), bytes.size()) != 1 ||
      EVP_DigestFinal_ex(context, digest.data(), &length) != 1 || length != digest.size()) {
    fatal("MD5 digest is not available from the crypto library");
  }
  return digest;
}

Md5Digest md5(std::string_view text) {
  return md5(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace zorvane::xtypes
