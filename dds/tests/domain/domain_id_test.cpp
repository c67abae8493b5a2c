/*
 * Checks the two steps a domain id goes through. resolve_domain_id replaces the environment
 * constant with the number in DDS_DOMAIN_ID, or 0 if that is unset or unreadable, and passes other
 * ids through. check_domain_id then accepts 0 to 232 and answers BadParameter outside it, so a
 * resolved id may still be negative.
 */
#include "dcps/domain/domain_id.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/env_access.hpp"
#include "common/scoped_env_override.hpp"

namespace zorvane::dcps::domain {
namespace {

struct EnvCase {
  std::optional<std::string> value;  // none: unset
  std::int32_t domain;
};

TEST(DomainId, MinusOneReadsTheEnvironmentAsAWholeSignedNumber) {
  const EnvCase cases[] = {
      {"7", 7},
      {"+7", 7},
      {"-3", -3},
      {" 7", 0},
      {"7 ", 0},
      {"7a", 0},
      {"+", 0},
      {"", 0},
      {"2147483648", 0},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483648},
      {"--1", 0},
      {std::nullopt, 0},
  };
  for (const auto& c : cases) {
    // Made anew for each row, so that the unset row does not see a value set by an earlier one.
    test_support::ScopedEnvOverrides env;
    if (c.value) env.set("DDS_DOMAIN_ID", *c.value);
    EXPECT_EQ(resolve_domain_id(kDomainIdFromEnvironment), c.domain)
        << "DDS_DOMAIN_ID=" << c.value.value_or("(unset)");
  }
}

TEST(DomainId, AnExplicitDomainIgnoresTheEnvironment) {
  test_support::ScopedEnvOverrides env;
  env.set("DDS_DOMAIN_ID", "7");
  EXPECT_EQ(resolve_domain_id(0), 0);
  EXPECT_EQ(resolve_domain_id(12), 12);
  EXPECT_EQ(resolve_domain_id(-2), -2);
}

TEST(DomainId, OnlyDomainsWhosePortsFitAreAccepted) {
  for (std::int32_t domain : {0, 1, 232}) EXPECT_TRUE(check_domain_id(domain)) << domain;
  // By the default RTPS port mapping 7400 + 250 * 232 = 65400 fits in 16 bits, while 233 gives
  // 65650.
  for (std::int32_t domain : {-1, -3, 233, 1000, 2147483647}) {
    const auto checked = check_domain_id(domain);
    ASSERT_FALSE(checked) << domain;
    EXPECT_EQ(checked.error().kind(), infrastructure::DdsError::Kind::BadParameter);
  }
}

}  // namespace
}  // namespace zorvane::dcps::domain
