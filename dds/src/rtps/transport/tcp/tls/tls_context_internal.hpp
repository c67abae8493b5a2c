#pragma once

#include "rtps/transport/tcp/tls/openssl_internal.hpp"
#include "rtps/transport/tcp/tls/tls_stream.hpp"

namespace zorvane::rtps::transport::tcp::tls {

// An `SSL_CTX` set up for one side; the shared pointer that holds the context frees it once,
// after the last stream made from it is gone (each stream also holds the context).
class SideContext {
 public:
  explicit SideContext(SslCtxPtr context) : context_(std::move(context)) {}
  SSL_CTX* get() const { return context_.get(); }

 private:
  SslCtxPtr context_;
};

// Distinct types, so that a server context cannot start a client stream.
class ClientContext : public SideContext {
 public:
  using SideContext::SideContext;
};

class ServerContext : public SideContext {
 public:
  using SideContext::SideContext;
};

// The client's new-session callback: a session ticket proves that the server accepted the
// client's certificate under TLS 1.3. It sets the `bool` the SSL object's app data points to.
int note_session_ticket(SSL* ssl, SSL_SESSION* session);

}  // namespace zorvane::rtps::transport::tcp::tls
