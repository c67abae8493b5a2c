#pragma once

#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "rtps/transport/transport_error.hpp"

namespace zorvane::dcps::infrastructure {
struct PropertyQosPolicy;
}

namespace zorvane::rtps::transport::tcp::tls {

template <typename T>
using TlsResult = tl::expected<T, TransportError>;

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
  // is missing while another is present.
  static TlsResult<std::optional<TlsConfig>> from_properties(
      const dcps::infrastructure::PropertyQosPolicy& properties);
};

}  // namespace zorvane::rtps::transport::tcp::tls
