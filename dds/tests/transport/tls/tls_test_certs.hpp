#pragma once

// Certificates for TLS tests, made with OpenSSL into a temporary directory that the fixture
// removes again: one CA with a server and a client identity, an unrelated CA with a client of
// its own, and server certificates that must be refused (wrong name, expired).

#include <string>

namespace zorvane::rtps::transport::tcp::tls_testing {

// The three PEM files a participant names in its TLS properties.
struct TlsIdentity {
  std::string ca_file;
  std::string cert_file;
  std::string key_file;
};

class TlsTestCerts {
 public:
  TlsTestCerts();
  ~TlsTestCerts();
  TlsTestCerts(const TlsTestCerts&) = delete;
  TlsTestCerts& operator=(const TlsTestCerts&) = delete;

  const std::string& directory() const { return directory_; }
  // All trust the main CA. The server certificate names "localhost" and 127.0.0.1.
  const TlsIdentity& server() const { return server_; }
  const TlsIdentity& client() const { return client_; }
  // A participant's: it serves and connects with one certificate, so it names "localhost" and
  // 127.0.0.1 and may authenticate either side.
  const TlsIdentity& peer() const { return peer_; }
  // Certificate and key issued by the unrelated CA (the CA file is still the main one).
  const TlsIdentity& foreign_client() const { return foreign_client_; }
  // Issued by the main CA for "other.invalid" only.
  const TlsIdentity& wrong_name_server() const { return wrong_name_server_; }
  // Issued by the main CA for "localhost", valid until yesterday.
  const TlsIdentity& expired_server() const { return expired_server_; }
  const std::string& foreign_ca_file() const { return foreign_ca_file_; }

  // Writes `contents` to `name` in the directory; answers the path.
  std::string write_file(const std::string& name, const std::string& contents) const;

 private:
  std::string directory_;
  std::string foreign_ca_file_;
  TlsIdentity server_;
  TlsIdentity client_;
  TlsIdentity peer_;
  TlsIdentity foreign_client_;
  TlsIdentity wrong_name_server_;
  TlsIdentity expired_server_;
};

}  // namespace zorvane::rtps::transport::tcp::tls_testing
