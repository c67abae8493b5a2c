#include <openssl/err.h>

#include "rtps/transport/tcp/tls/openssl_internal.hpp"

namespace zorvane::rtps::transport::tcp::tls {

std::string take_openssl_errors(std::string_view fallback) {
  std::string text;
  // The queue is bounded by OpenSSL itself (16 entries per thread).
  while (const unsigned long code = ERR_get_error()) {
    char reason[256];
    ERR_error_string_n(code, reason, sizeof reason);
    if (!text.empty()) text += "; ";
    text += reason;
  }
  return text.empty() ? std::string(fallback) : text;
}

}  // namespace zorvane::rtps::transport::tcp::tls
