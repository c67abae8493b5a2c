#include "xtypes/md5.hpp"

#include <openssl/evp.h>

#include "fatal.hpp"

namespace zorvane::xtypes {

Md5Digest md5(std::span<const std::uint8_t> bytes) {
  Md5Digest digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr) != 1 ||
      length != digest.size()) {
    fatal("MD5 digest is not available from the crypto library");
  }
  return digest;
}

Md5Digest md5(std::string_view text) {
  return md5(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace zorvane::xtypes
