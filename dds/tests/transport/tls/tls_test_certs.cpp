/*
 * Builds a small certificate hierarchy in memory and writes it out as PEM files for TLS tests. The
 * constructor creates the temporary directory first, then two self-signed CAs, then one fresh key
 * and certificate per identity, signed by the CA passed in. The certificate and key text goes
 * through write_file, and the resulting paths are what the TlsIdentity members keep. The CA
 * private keys stay in memory and are gone when the constructor returns, so no further
 * certificates can be issued afterwards. The paths are usable only while the fixture lives,
 * because its destructor deletes the directory.
 */
#include "transport/tls/tls_test_certs.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

#include "rtps/transport/tcp/tls/openssl_internal.hpp"

namespace zorvane::rtps::transport::tcp::tls_testing {
namespace {

using tls::BioPtr;
using TestKey = tls::EvpPkeyPtr;
using TestCert = tls::X509Ptr;

// Test set-up that cannot fail on a working OpenSSL; a failure aborts the test binary loudly.
void require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate generation failed: ") + what);
}

TestKey new_ec_key() {
  TestKey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  require(key != nullptr, "EC key");
  return key;
}

struct CertRequest {
  std::string common_name = {};
  bool is_ca = false;
  // "DNS:localhost,IP:127.0.0.1"; empty for none.
  std::string subject_alt_names = {};
  // "serverAuth", "clientAuth"; empty for none.
  std::string extended_key_usage = {};
  // Both limits are day offsets from the moment of creation. Starting at -1 puts the beginning of
  // validity a day in the past, so a new certificate is already valid when the test uses it.
  long valid_from_days = -1;
  long valid_until_days = 30;
};

// X509_add_ext stores a copy, so the extension made here must be freed whether or not adding
// worked. The outcome is kept in `added` and checked after the free, since require throws; freeing
// null is harmless.
void add_extension(X509* cert, X509V3_CTX& context, int nid, const std::string& value) {
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  const bool added = extension != nullptr && X509_add_ext(cert, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  require(added, "extension");
}

// A certificate for `key` issued by `issuer` (itself when null), signed with `issuer_key`.
TestCert make_cert(const CertRequest& request, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuer_key) {
  // Shared by all calls in the process, so certificates from the same CA get different serial
  // numbers.
  static long serial = 1;
  TestCert cert(X509_new());
  require(cert != nullptr, "X509_new");
  // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
  // X509_gmtime_adj takes seconds from now: -1 day becomes -86400, and 30 days become 2592000.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), request.valid_from_days * 86400);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), request.valid_until_days * 86400);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(request.common_name.c_str()),
                             -1, -1, 0);
  // A self-signed certificate takes its own subject as issuer, so the common name has to be added
  // before this line.
  X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
  require(X509_set_pubkey(cert.get(), key) == 1, "public key");
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // Extension values may be derived from the issuer or the subject certificate; for a self-signed
  // one both are `cert`.
  X509V3_set_ctx(&context, issuer ? issuer : cert.get(), cert.get(), nullptr, nullptr, 0);
  add_extension(cert.get(), context, NID_basic_constraints,
                request.is_ca ? "critical,CA:TRUE" : "critical,CA:FALSE");
  add_extension(cert.get(), context, NID_key_usage,
                request.is_ca ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature");
  // "hash" computes the identifier from the certificate's public key, which is why X509_set_pubkey
  // comes earlier.
  add_extension(cert.get(), context, NID_subject_key_identifier, "hash");
  if (!request.subject_alt_names.empty()) {
    add_extension(cert.get(), context, NID_subject_alt_name, request.subject_alt_names);
  }
  if (!request.extended_key_usage.empty()) {
    add_extension(cert.get(), context, NID_ext_key_usage, request.extended_key_usage);
  }
  // Signing comes last because the signature covers the names, dates, key and extensions set
  // above. X509_sign returns the signature's size, or 0 on failure, hence the comparison with 0
  // rather than 1.
  require(X509_sign(cert.get(), issuer_key, EVP_sha256()) > 0, "signature");
  return cert;
}

std::string cert_pem(X509* cert) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  require(PEM_write_bio_X509(bio.get(), cert) == 1, "certificate PEM");
  char* data = nullptr;
  // `data` points into the BIO's own buffer and has no terminating zero, so the text is copied by
  // length before `bio` is destroyed.
  const long length = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(length));
}

std::string key_pem(EVP_PKEY* key) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  // With no cipher and no passphrase the key is written unencrypted, so it can be loaded without a
  // password prompt.
  require(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "key PEM");
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(length));
}

struct TestCa {
  TestKey key;
  TestCert cert;
};

TestCa make_ca(const std::string& name) {
  TestKey key = new_ec_key();
  // The null issuer and the CA's own key as signing key make this a self-signed root.
  TestCert cert = make_cert({.common_name = name, .is_ca = true}, key.get(), nullptr, key.get());
  return {std::move(key), std::move(cert)};
}

}  // namespace

TlsTestCerts::TlsTestCerts() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zorvane-tls-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs a writable, zero-terminated buffer; the
  // iterator range leaves the terminator out, and it is appended separately.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  require(::mkdtemp(buffer.data()) != nullptr, "temporary directory");
  directory_ = buffer.data();

  const TestCa ca = make_ca("zorvane test CA");
  const TestCa foreign_ca = make_ca("unrelated test CA");
  const std::string ca_file = write_file("ca.pem", cert_pem(ca.cert.get()));
  foreign_ca_file_ = write_file("foreign_ca.pem", cert_pem(foreign_ca.cert.get()));

  // `ca_file` is captured rather than taken from `issuer`: the issuer decides who signs, not which
  // CA file the identity names.
  auto identity = [&](const std::string& stem, const CertRequest& request, const TestCa& issuer) {
    TestKey key = new_ec_key();
    TestCert cert = make_cert(request, key.get(), issuer.cert.get(), issuer.key.get());
    return TlsIdentity{ca_file, write_file(stem + "_cert.pem", cert_pem(cert.get())),
                       write_file(stem + "_key.pem", key_pem(key.get()))};
  };
  const std::string server_names = "DNS:localhost,IP:127.0.0.1";
  server_ = identity("server",
                     {.common_name = "localhost",
                      .subject_alt_names = server_names,
                      .extended_key_usage = "serverAuth"},
                     ca);
  client_ = identity("client", {.common_name = "client", .extended_key_usage = "clientAuth"}, ca);
  peer_ = identity("peer",
                   {.common_name = "localhost",
                    .subject_alt_names = server_names,
                    .extended_key_usage = "serverAuth,clientAuth"},
                   ca);
  foreign_client_ =
      identity("foreign_client",
               {.common_name = "foreign client", .extended_key_usage = "clientAuth"}, foreign_ca);
  // Issuer, dates and usage match the good server's, so a refusal of this one comes down to its
  // name.
  wrong_name_server_ = identity("wrong_name_server",
                                {.common_name = "other.invalid",
                                 .subject_alt_names = "DNS:other.invalid",
                                 .extended_key_usage = "serverAuth"},
                                ca);
  // The validity runs from 30 days ago to 1 day ago, with names and issuer as for the good server,
  // leaving the date as the only reason to refuse it.
  expired_server_ = identity("expired_server",
                             {.common_name = "localhost",
                              .subject_alt_names = server_names,
                              .extended_key_usage = "serverAuth",
                              .valid_from_days = -30,
                              .valid_until_days = -1},
                             ca);
}

TlsTestCerts::~TlsTestCerts() {
  std::error_code ignored;
  // The overload with an error code reports a failed removal without throwing, which would end the
  // process if it escaped a destructor.
  std::filesystem::remove_all(directory_, ignored);
}

std::string TlsTestCerts::write_file(const std::string& name, const std::string& contents) const {
  const std::string path = (std::filesystem::path(directory_) / name).string();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
  // A failed open also leaves the stream in a failed state, so this one check covers opening as
  // well as the write.
  require(static_cast<bool>(out), "writing a test file");
  return path;
}

}  // namespace zorvane::rtps::transport::tcp::tls_testing
