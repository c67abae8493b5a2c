// Stands in for the TLS implementation until it joins this branch: TLS stays off, and any
// attempt to build a TLS context fails.
#include "rtps/transport/tcp/tls/tls_config.hpp"
#include "rtps/transport/tcp/tls/tls_stream.hpp"

namespace zorvane::rtps::transport::tcp::tls {

namespace {

tl::unexpected<TransportError> tls_not_built() {
  return tl::unexpected(
      TransportError{TransportErrorCode::TlsHandshakeFailed, "TLS is not built in this branch"});
}

}  // namespace

TlsResult<std::optional<TlsConfig>> TlsConfig::from_properties(
    const dcps::infrastructure::PropertyQosPolicy&) {
  return std::optional<TlsConfig>();
}

TlsResult<std::shared_ptr<ClientContext>> build_client_config(const TlsConfig&) {
  return tls_not_built();
}

TlsResult<std::shared_ptr<ServerContext>> build_server_config(const TlsConfig&) {
  return tls_not_built();
}

TlsResult<std::unique_ptr<TlsStream>> TlsStream::client(std::shared_ptr<ClientContext>,
                                                        const std::string&, int) {
  return tls_not_built();
}

TlsResult<std::unique_ptr<TlsStream>> TlsStream::server(std::shared_ptr<ServerContext>, int) {
  return tls_not_built();
}

}  // namespace zorvane::rtps::transport::tcp::tls
