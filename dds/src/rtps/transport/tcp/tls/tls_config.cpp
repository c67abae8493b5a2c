/*
 * Reads the TLS settings from a participant's properties and decides whether TLS is on at all. The
 * result has three outcomes: an empty optional for TLS off, a filled TlsConfig, or an error for an
 * incomplete or mistyped setup. Only the property texts are examined here; the files are opened
 * later by the loaders and the server name is checked when a client stream is made.
 */
#include "rtps/transport/tcp/tls/tls_config.hpp"

#include <fmt/format.h>

#include "infrastructure/participant_properties.hpp"

namespace zorvane::rtps::transport::tcp::tls {
namespace {

// Copies the value, so the configuration does not depend on the lifetime of the properties.
TlsResult<std::string> required_tls_property(const infrastructure::PropertyQosPolicy& properties,
                                             std::string_view name) {
  if (auto value = properties.find_property(name)) return std::string(*value);
  return tl::unexpected(TransportError{TransportErrorCode::TlsMissingProperty,
                                       fmt::format("TLS property '{}' is required", name)});
}

// A mistyped value must not silently turn client authentication off, so only the two exact
// words are accepted.
TlsResult<bool> verify_peer_property(const infrastructure::PropertyQosPolicy& properties) {
  const auto value = properties.find_property(kTlsVerifyPeerProperty);
  // An absent property means true. "True" or "1" matches neither word and becomes an error.
  if (!value || *value == "true") return true;
  if (*value == "false") return false;
  return tl::unexpected(
      TransportError{TransportErrorCode::TlsConfigError,
                     fmt::format("TLS property '{}' must be 'true' or 'false', got '{}'",
                                 kTlsVerifyPeerProperty, *value)});
}

}  // namespace

TlsResult<std::optional<TlsConfig>> TlsConfig::from_properties(
    const infrastructure::PropertyQosPolicy& properties) {
  // One file property is enough to ask for TLS. With only cert_file set, this test is passed and
  // the missing ca_file is then reported. With none set, the server name and verify_peer are
  // ignored, even if verify_peer holds a bad value.
  if (!properties.find_property(kTlsCaFileProperty) &&
      !properties.find_property(kTlsCertFileProperty) &&
      !properties.find_property(kTlsKeyFileProperty)) {
    return std::optional<TlsConfig>{};
  }
  TlsConfig config;
  auto ca_file = required_tls_property(properties, kTlsCaFileProperty);
  if (!ca_file) return tl::unexpected(std::move(ca_file.error()));
  auto cert_file = required_tls_property(properties, kTlsCertFileProperty);
  if (!cert_file) return tl::unexpected(std::move(cert_file.error()));
  auto key_file = required_tls_property(properties, kTlsKeyFileProperty);
  if (!key_file) return tl::unexpected(std::move(key_file.error()));
  auto verify_peer = verify_peer_property(properties);
  if (!verify_peer) return tl::unexpected(std::move(verify_peer.error()));
  config.ca_file = std::move(*ca_file);
  config.cert_file = std::move(*cert_file);
  config.key_file = std::move(*key_file);
  // Without the property the default from the struct, "localhost", stays.
  if (auto name = properties.find_property(kTlsServerNameProperty)) {
    config.server_name = std::string(*name);
  }
  config.verify_peer = *verify_peer;
  return std::optional<TlsConfig>(std::move(config));
}

}  // namespace zorvane::rtps::transport::tcp::tls
