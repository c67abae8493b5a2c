#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "rtps/transport/transport_error.hpp"

namespace zorvane::infrastructure {
struct PropertyQosPolicy;
}

namespace zorvane::rtps::transport::tcp::tls {

template <typename T>
using TlsResult = tl::expected<T, TransportError>;

// The participant properties that configure TLS, matched by exact name.
inline constexpr std::string_view kTlsCaFileProperty = "zorvane.tls.ca_file";
inline constexpr std::string_view kTlsCertFileProperty = "zorvane.tls.cert_file";
inline constexpr std::string_view kTlsKeyFileProperty = "zorvane.tls.key_file";
inline constexpr std::string_view kTlsServerNameProperty = "zorvane.tls.server_name";
inline constexpr std::string_view kTlsVerifyPeerProperty = "zorvane.tls.verify_peer";

// The TLS settings of a participant, read once from its properties and shared by its TCP
// listener and sender; never changed afterwards.
struct TlsConfig {
  std::string ca_file;
  std::string cert_file;
  std::string key_file;
  // The name a server's certificate must match when this participant connects.
  std::string server_name = "localhost";
  // When set, the server side requires a client certificate chaining to the CA roots.
  bool verify_peer = true;

  // Nothing when none of the three file properties is present (TLS off); 780 when one of them
  // is missing while another is present; 783 when "zorvane.tls.verify_peer" is neither "true"
  // nor "false". Values are taken unchanged (not trimmed).
  static TlsResult<std::optional<TlsConfig>> from_properties(
      const infrastructure::PropertyQosPolicy& properties);
};

}  // namespace zorvane::rtps::transport::tcp::tls
