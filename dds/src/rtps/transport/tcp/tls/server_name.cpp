/*
 * Ties a client connection to the server it means to reach, by an IP address or a DNS name. The
 * text is tried as an address first and then checked as a DNS name, and OpenSSL is told which
 * identity the certificate must carry. The setting has to be made before the handshake starts,
 * because SNI travels in the first client message.
 */
#include <arpa/inet.h>

#include <fmt/format.h>
#include <openssl/x509v3.h>

#include "rtps/transport/tcp/tls/server_name_internal.hpp"

namespace zorvane::rtps::transport::tcp::tls {
namespace {

constexpr std::size_t kMaxDnsNameBytes = 253;
constexpr std::size_t kMaxDnsLabelBytes = 63;

bool is_ip_address(const std::string& text) {
  // Sized for IPv6, 16 bytes, which also holds the 4 bytes of an IPv4 result.
  unsigned char address[sizeof(in6_addr)];
  return inet_pton(AF_INET, text.c_str(), address) == 1 ||
         inet_pton(AF_INET6, text.c_str(), address) == 1;
}

bool is_label_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// Labels of letters, digits, '-' and '_', 1 to 63 bytes, not starting or ending with '-'; one
// trailing dot allowed. A last label of digits only would be a mistyped address, not a name.
bool is_dns_name(std::string_view text) {
  if (!text.empty() && text.back() == '.') text.remove_suffix(1);
  if (text.empty() || text.size() > kMaxDnsNameBytes) return false;
  bool last_all_digits = false;
  std::size_t start = 0;
  // The bound is inclusive so that an empty label at the end is seen: "a.." loses one dot, and the
  // remaining "a." has a last label starting at 2, its size, which is refused as empty.
  while (start <= text.size()) {
    const std::size_t dot = std::min(text.find('.', start), text.size());
    const std::string_view label = text.substr(start, dot - start);
    if (label.empty() || label.size() > kMaxDnsLabelBytes) return false;
    if (label.front() == '-' || label.back() == '-') return false;
    last_all_digits = true;
    for (const char c : label) {
      if (!is_label_byte(c)) return false;
      if (c < '0' || c > '9') last_all_digits = false;
    }
    start = dot + 1;
  }
  return !last_all_digits;
}

tl::unexpected<TransportError> name_refused(const std::string& server_name,
                                            std::string_view reason) {
  return tl::unexpected(
      TransportError{TransportErrorCode::TlsConfigError,
                     fmt::format("invalid server name '{}': {}", server_name, reason)});
}

}  // namespace

TlsResult<void> expect_server_name(SSL* ssl, const std::string& server_name) {
  if (is_ip_address(server_name)) {
    // No SNI is sent on this path, as that extension carries DNS names only.
    if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), server_name.c_str()) != 1) {
      return name_refused(server_name, take_openssl_errors("IP address refused"));
    }
    return {};
  }
  if (!is_dns_name(server_name)) {
    return name_refused(server_name, "neither a DNS name nor an IP address");
  }
  // A wildcard must fill its whole label: "*.example.com" can match, "w*.example.com" cannot.
  SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  if (SSL_set1_host(ssl, server_name.c_str()) != 1 ||
      SSL_set_tlsext_host_name(ssl, server_name.c_str()) != 1) {
    return name_refused(server_name, take_openssl_errors("DNS name refused"));
  }
  return {};
}

}  // namespace zorvane::rtps::transport::tcp::tls
