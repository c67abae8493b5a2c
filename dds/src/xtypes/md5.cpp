#include "xtypes/md5.hpp"

#include <openssl/evp.h>

#include "fatal.hpp"

namespace zorvane::xtypes {

namespace {

// Fetched once: the digest named on each call is looked up in the provider store under its lock,
// which costs more than hashing a key. Kept for the life of the process.
const EVP_MD* md5_method() {
  static const EVP_MD* const method = EVP_MD_fetch(nullptr, "MD5", nullptr);
  return method;
}

}  // namespace

Md5Digest md5(std::span<const std::uint8_t> bytes) {
  Md5Digest digest{};
  unsigned int length = 0;
  const EVP_MD* method = md5_method();
  if (method == nullptr ||
      EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, method, nullptr) != 1 ||
      length != digest.size()) {
    fatal("MD5 digest is not available from the crypto library");
  }
  return digest;
}

Md5Digest md5(std::string_view text) {
  return md5(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace zorvane::xtypes
