#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "rtps/transport/tcp/tls/pem_files_internal.hpp"
#include "transport/tls/tls_test_certs.hpp"

namespace zorvane::rtps::transport::tcp::tls {
namespace {

using tls_testing::TlsTestCerts;

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TlsConfig files(std::string ca, std::string cert, std::string key) {
  TlsConfig config;
  config.ca_file = std::move(ca);
  config.cert_file = std::move(cert);
  config.key_file = std::move(key);
  return config;
}

EvpPkeyPtr generated_key(const char* type, const char* parameter) {
  return EvpPkeyPtr(parameter ? EVP_PKEY_Q_keygen(nullptr, nullptr, type, parameter)
                              : EVP_PKEY_Q_keygen(nullptr, nullptr, type, std::size_t{2048}));
}

// PKCS #8 ("PRIVATE KEY") or the key type's own form: PKCS #1 for RSA, SEC 1 for EC.
std::string key_text(EVP_PKEY* key, bool traditional) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  const int written =
      traditional ? PEM_write_bio_PrivateKey_traditional(bio.get(), key, nullptr, nullptr, 0,
                                                         nullptr, nullptr)
                  : PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
  EXPECT_EQ(written, 1);
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(length));
}

void expect_error(const TransportError& error, TransportErrorCode code, const std::string& start) {
  EXPECT_EQ(error.code, code) << error.to_string();
  EXPECT_EQ(error.message.rfind(start, 0), 0u) << error.message;
}

TEST(TlsPemFiles, FailuresNameTheFileAndTheirCode) {
  const TlsTestCerts certs;
  const std::string cert = certs.server().cert_file;
  const std::string key = certs.server().key_file;
  const std::string ca = certs.server().ca_file;
  const std::string missing = certs.directory() + "/missing.pem";
  const std::string garbage = certs.write_file("garbage.pem", "not a PEM file\n\x01\x02\n");
  const std::string truncated =
      certs.write_file("truncated.pem", file_text(cert).substr(0, file_text(cert).size() / 2));
  const std::string bad_body = certs.write_file(
      "bad_body.pem", "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n");
  const std::string bad_key_body = certs.write_file(
      "bad_key_body.pem", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n");

  const std::string not_found = "No such file or directory (os error 2)";
  expect_error(load_ca_roots(files(missing, cert, key)).error(), TransportErrorCode::TlsFileIoError,
               "failed to open " + missing + ": " + not_found);
  expect_error(load_cert_chain(files(ca, missing, key)).error(), TransportErrorCode::TlsFileIoError,
               "failed to open " + missing + ": " + not_found);
  expect_error(load_private_key(files(ca, cert, missing)).error(),
               TransportErrorCode::TlsFileIoError, "failed to open " + missing + ": " + not_found);
  expect_error(load_cert_chain(files(ca, certs.directory(), key)).error(),
               TransportErrorCode::TlsFileIoError, "failed to open " + certs.directory() + ": ");

  // The right sections missing.
  expect_error(load_cert_chain(files(ca, key, key)).error(), TransportErrorCode::TlsInvalidPem,
               "no certificates found in " + key);
  expect_error(load_private_key(files(ca, cert, cert)).error(), TransportErrorCode::TlsInvalidPem,
               "no private key found in " + cert);
  expect_error(load_cert_chain(files(ca, garbage, key)).error(), TransportErrorCode::TlsInvalidPem,
               "no certificates found in " + garbage);
  expect_error(load_private_key(files(ca, cert, garbage)).error(),
               TransportErrorCode::TlsInvalidPem, "no private key found in " + garbage);

  // Malformed sections.
  for (const std::string& bad : {truncated, bad_body}) {
    SCOPED_TRACE(bad);
    expect_error(load_cert_chain(files(ca, bad, key)).error(), TransportErrorCode::TlsInvalidPem,
                 "invalid PEM in " + bad + ": ");
    expect_error(load_ca_roots(files(bad, cert, key)).error(), TransportErrorCode::TlsInvalidPem,
                 "invalid PEM in " + bad + ": ");
  }
  expect_error(load_private_key(files(ca, cert, bad_key_body)).error(),
               TransportErrorCode::TlsInvalidPem, "invalid PEM in " + bad_key_body + ": ");

  // A CA file without certificates is accepted: every peer will then fail verification.
  const auto empty_roots = load_ca_roots(files(garbage, cert, key));
  ASSERT_TRUE(empty_roots.has_value()) << empty_roots.error().to_string();
  EXPECT_EQ(sk_X509_OBJECT_num(X509_STORE_get0_objects(empty_roots->get())), 0);
}

TEST(TlsPemFiles, ReadsSectionsInFileOrder) {
  const TlsTestCerts certs;
  const std::string server_cert = file_text(certs.server().cert_file);
  const std::string client_cert = file_text(certs.client().cert_file);
  const std::string key = file_text(certs.server().key_file);
  // Text around and between sections and other section types are passed over.
  const std::string bundle =
      certs.write_file("bundle.pem", "leading words\n" + key + server_cert + "between\n" +
                                         client_cert + file_text(certs.foreign_ca_file()));

  const auto chain = load_cert_chain(files("", bundle, ""));
  ASSERT_TRUE(chain.has_value()) << chain.error().to_string();
  ASSERT_EQ(chain->size(), 3u);
  auto subject = [](const X509Ptr& cert) {
    char name[256];
    X509_NAME_oneline(X509_get_subject_name(cert.get()), name, sizeof name);
    return std::string(name);
  };
  EXPECT_EQ(subject((*chain)[0]), "/CN=localhost");
  EXPECT_EQ(subject((*chain)[1]), "/CN=client");
  EXPECT_EQ(subject((*chain)[2]), "/CN=unrelated test CA");

  const auto roots = load_ca_roots(files(bundle, "", ""));
  ASSERT_TRUE(roots.has_value()) << roots.error().to_string();
  EXPECT_EQ(sk_X509_OBJECT_num(X509_STORE_get0_objects(roots->get())), 3);

  const auto first_key = load_private_key(files("", "", bundle));
  ASSERT_TRUE(first_key.has_value()) << first_key.error().to_string();
}

TEST(TlsPemFiles, LoadsTheFirstKeyInEachForm) {
  const TlsTestCerts certs;
  struct KeyCase {
    const char* label;
    const char* type;
    const char* parameter;
    bool traditional;
    const char* section;
  };
  const std::vector<KeyCase> cases = {
      {"PKCS #1", "RSA", nullptr, true, "-----BEGIN RSA PRIVATE KEY-----"},
      {"PKCS #8 RSA", "RSA", nullptr, false, "-----BEGIN PRIVATE KEY-----"},
      {"SEC 1", "EC", "P-256", true, "-----BEGIN EC PRIVATE KEY-----"},
      {"PKCS #8 EC", "EC", "P-384", false, "-----BEGIN PRIVATE KEY-----"},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.label);
    const EvpPkeyPtr first = generated_key(c.type, c.parameter);
    const EvpPkeyPtr second = generated_key("EC", "P-256");
    const std::string text = key_text(first.get(), c.traditional);
    ASSERT_EQ(text.rfind(c.section, 0), 0u) << text.substr(0, 40);
    const std::string path = certs.write_file("two_keys.pem", text + key_text(second.get(), false));
    const auto loaded = load_private_key(files("", "", path));
    ASSERT_TRUE(loaded.has_value()) << loaded.error().to_string();
    EXPECT_EQ(EVP_PKEY_eq(loaded->get(), first.get()), 1);
  }
}

}  // namespace
}  // namespace zorvane::rtps::transport::tcp::tls
