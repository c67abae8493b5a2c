#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "infrastructure/participant_properties.hpp"
#include "rtps/transport/tcp/tls/tls_config.hpp"

namespace zorvane::rtps::transport::tcp::tls {
namespace {

using Properties = std::vector<std::pair<std::string, std::string>>;

infrastructure::PropertyQosPolicy policy_of(const Properties& entries) {
  infrastructure::PropertyQosPolicy policy;
  for (const auto& [name, value] : entries) policy.add_property(name, value, false);
  return policy;
}

const Properties kThreeFiles = {{"zorvane.tls.ca_file", "/certs/ca.pem"},
                                {"zorvane.tls.cert_file", "/certs/cert.pem"},
                                {"zorvane.tls.key_file", "/certs/key.pem"}};

Properties three_files_and(Properties more) {
  Properties all = kThreeFiles;
  all.insert(all.end(), more.begin(), more.end());
  return all;
}

struct ConfigCase {
  const char* label;
  Properties properties;
  // Set for a case that yields a configuration.
  std::optional<TlsConfig> config;
  // Set for a case that fails: the error's display.
  std::optional<std::string> error;
};

TEST(TlsConfigFromProperties, ReadsTheTableOfCases) {
  const TlsConfig defaults{"/certs/ca.pem", "/certs/cert.pem", "/certs/key.pem", "localhost", true};
  auto with = [&](auto change) {
    TlsConfig config = defaults;
    change(config);
    return config;
  };
  const std::vector<ConfigCase> cases = {
      {"no property: TLS off", {}, std::nullopt, std::nullopt},
      {"only the optional properties: TLS off",
       {{"zorvane.tls.server_name", "peer"}, {"zorvane.tls.verify_peer", "false"}},
       std::nullopt,
       std::nullopt},
      {"only the certificate file",
       {{"zorvane.tls.cert_file", "/certs/cert.pem"}},
       std::nullopt,
       "Transport Error [780] TlsMissingProperty: TLS property 'zorvane.tls.ca_file' is required"},
      {"no certificate file",
       {{"zorvane.tls.ca_file", "a"}, {"zorvane.tls.key_file", "k"}},
       std::nullopt,
       "Transport Error [780] TlsMissingProperty: TLS property 'zorvane.tls.cert_file' is "
       "required"},
      {"no key file",
       {{"zorvane.tls.ca_file", "a"}, {"zorvane.tls.cert_file", "c"}},
       std::nullopt,
       "Transport Error [780] TlsMissingProperty: TLS property 'zorvane.tls.key_file' is required"},
      {"a near-miss name does not count",
       {{"zorvane.tls.ca_file", "a"},
        {"zorvane.tls.cert_file", "c"},
        {"zorvane.tls.key_file ", "k"}},
       std::nullopt,
       "Transport Error [780] TlsMissingProperty: TLS property 'zorvane.tls.key_file' is required"},
      {"three files: localhost and client verification by default", kThreeFiles, defaults,
       std::nullopt},
      {"values are kept unchanged",
       {{"zorvane.tls.ca_file", " ca.pem "},
        {"zorvane.tls.cert_file", "cert.pem\t"},
        {"zorvane.tls.key_file", ""}},
       TlsConfig{" ca.pem ", "cert.pem\t", "", "localhost", true},
       std::nullopt},
      {"server name taken as given",
       three_files_and({{"zorvane.tls.server_name", "node-7.example"}}),
       with([](TlsConfig& c) { c.server_name = "node-7.example"; }), std::nullopt},
      {"an empty server name stays empty", three_files_and({{"zorvane.tls.server_name", ""}}),
       with([](TlsConfig& c) { c.server_name = ""; }), std::nullopt},
      {"verify_peer true", three_files_and({{"zorvane.tls.verify_peer", "true"}}), defaults,
       std::nullopt},
      {"verify_peer false", three_files_and({{"zorvane.tls.verify_peer", "false"}}),
       with([](TlsConfig& c) { c.verify_peer = false; }), std::nullopt},
      {"verify_peer in another case is refused",
       three_files_and({{"zorvane.tls.verify_peer", "True"}}), std::nullopt,
       "Transport Error [783] TlsConfigError: TLS property 'zorvane.tls.verify_peer' must be "
       "'true' or 'false', got 'True'"},
      {"verify_peer with a trailing blank is refused",
       three_files_and({{"zorvane.tls.verify_peer", "true "}}), std::nullopt,
       "Transport Error [783] TlsConfigError: TLS property 'zorvane.tls.verify_peer' must be "
       "'true' or 'false', got 'true '"},
      {"an empty verify_peer is refused", three_files_and({{"zorvane.tls.verify_peer", ""}}),
       std::nullopt,
       "Transport Error [783] TlsConfigError: TLS property 'zorvane.tls.verify_peer' must be "
       "'true' or 'false', got ''"},
  };
  for (const ConfigCase& c : cases) {
    SCOPED_TRACE(c.label);
    const auto result = TlsConfig::from_properties(policy_of(c.properties));
    if (c.error) {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().to_string(), *c.error);
      continue;
    }
    ASSERT_TRUE(result.has_value()) << result.error().to_string();
    ASSERT_EQ(result->has_value(), c.config.has_value());
    if (!c.config) continue;
    const TlsConfig& got = **result;
    EXPECT_EQ(got.ca_file, c.config->ca_file);
    EXPECT_EQ(got.cert_file, c.config->cert_file);
    EXPECT_EQ(got.key_file, c.config->key_file);
    EXPECT_EQ(got.server_name, c.config->server_name);
    EXPECT_EQ(got.verify_peer, c.config->verify_peer);
  }
}

}  // namespace
}  // namespace zorvane::rtps::transport::tcp::tls
