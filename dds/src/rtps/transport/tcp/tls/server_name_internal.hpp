#pragma once

#include <string>

#include "rtps/transport/tcp/tls/openssl_internal.hpp"
#include "rtps/transport/tcp/tls/tls_config.hpp"

namespace zorvane::rtps::transport::tcp::tls {

// Makes `ssl` accept only a server certificate for `server_name`: an IPv4 or IPv6 address is
// matched against the certificate's IP addresses, a DNS name against its DNS names (and sent as
// SNI). 783 for a text that is neither.
TlsResult<void> expect_server_name(SSL* ssl, const std::string& server_name);

}  // namespace zorvane::rtps::transport::tcp::tls
