#include "rtps/transport/tcp/tls/pem_files_internal.hpp"
#include "rtps/transport/tcp/tls/tls_context_internal.hpp"

namespace zorvane::rtps::transport::tcp::tls {
namespace {

// The server sends one ticket: the client waits for it to learn that its certificate
// was accepted (see `note_session_ticket`).
constexpr std::size_t kServerSessionTickets = 1;
constexpr unsigned char kSessionIdContext[] = "zorvane";

tl::unexpected<TransportError> context_refusal(std::string_view fallback) {
  return tl::unexpected(
      TransportError{TransportErrorCode::TlsConfigError, take_openssl_errors(fallback)});
}

struct LoadedIdentity {
  X509StorePtr roots;
  std::vector<X509Ptr> chain;
  EvpPkeyPtr key;
};

TlsResult<LoadedIdentity> load_identity(const TlsConfig& config) {
  auto roots = load_ca_roots(config);
  if (!roots) return tl::unexpected(std::move(roots.error()));
  auto chain = load_cert_chain(config);
  if (!chain) return tl::unexpected(std::move(chain.error()));
  auto key = load_private_key(config);
  if (!key) return tl::unexpected(std::move(key.error()));
  return LoadedIdentity{std::move(*roots), std::move(*chain), std::move(*key)};
}

// A context of `method` presenting the chain and key; the roots stay with `identity`.
TlsResult<SslCtxPtr> context_presenting(const SSL_METHOD* method, LoadedIdentity& identity) {
  SslCtxPtr context(SSL_CTX_new(method));
  if (!context) return context_refusal("cannot create the TLS context");
  // Partial writes keep a write to what one record takes; the stream offers the same buffer
  // again only when it was refused outright.
  SSL_CTX_set_mode(context.get(),
                   SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  // A sender never reads after its handshake, so a renegotiation it would have to answer
  // could only stall it.
  SSL_CTX_set_options(context.get(), SSL_OP_NO_RENEGOTIATION);
  if (SSL_CTX_use_certificate(context.get(), identity.chain.front().get()) != 1) {
    return context_refusal("certificate refused");
  }
  for (std::size_t i = 1; i < identity.chain.size(); ++i) {
    if (SSL_CTX_add1_chain_cert(context.get(), identity.chain[i].get()) != 1) {
      return context_refusal("chain certificate refused");
    }
  }
  if (SSL_CTX_use_PrivateKey(context.get(), identity.key.get()) != 1 ||
      SSL_CTX_check_private_key(context.get()) != 1) {
    return context_refusal("private key refused");
  }
  return context;
}

}  // namespace

TlsResult<std::shared_ptr<ClientContext>> build_client_config(const TlsConfig& config) {
  auto identity = load_identity(config);
  if (!identity) return tl::unexpected(std::move(identity.error()));
  auto context = context_presenting(TLS_client_method(), *identity);
  if (!context) return tl::unexpected(std::move(context.error()));
  SSL_CTX_set_cert_store(context->get(), identity->roots.release());
  SSL_CTX_set_verify(context->get(), SSL_VERIFY_PEER, nullptr);
  // Tickets are only observed, never kept for resumption.
  SSL_CTX_set_session_cache_mode(context->get(),
                                 SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
  SSL_CTX_sess_set_new_cb(context->get(), note_session_ticket);
  return std::make_shared<ClientContext>(std::move(*context));
}

TlsResult<std::shared_ptr<ServerContext>> build_server_config(const TlsConfig& config) {
  auto identity = load_identity(config);
  if (!identity) return tl::unexpected(std::move(identity.error()));
  auto context = context_presenting(TLS_server_method(), *identity);
  if (!context) return tl::unexpected(std::move(context.error()));
  if (config.verify_peer) {
    SSL_CTX_set_cert_store(context->get(), identity->roots.release());
    SSL_CTX_set_verify(context->get(), SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
  } else {
    SSL_CTX_set_verify(context->get(), SSL_VERIFY_NONE, nullptr);
  }
  if (SSL_CTX_set_num_tickets(context->get(), kServerSessionTickets) != 1 ||
      SSL_CTX_set_session_id_context(context->get(), kSessionIdContext,
                                     sizeof kSessionIdContext - 1) != 1) {
    return context_refusal("session settings refused");
  }
  return std::make_shared<ServerContext>(std::move(*context));
}

}  // namespace zorvane::rtps::transport::tcp::tls
