/*
 * Parses domain ids from text, resolves the one that stands for the environment, and checks the
 * range. The steps are separate: resolve_domain_id does not check its result, so a DDS_DOMAIN_ID
 * of "-5" comes back as -5 and is refused only by check_domain_id.
 */
#include "dcps/domain/domain_id.hpp"

#include <charconv>
#include <string>

#include "common/env_access.hpp"
#include "common/log.hpp"

namespace zorvane::dcps::domain {

std::optional<std::int32_t> parse_domain_id(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  // The sign is taken off here because `std::from_chars` accepts a minus but no plus.
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  // Also refuses a second sign, as in "+-5", and white space.
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // Parse the magnitude with its sign so that -2147483648 is in range.
  std::string signed_digits = negative ? "-" : "";
  signed_digits.append(digits);
  std::int32_t value = 0;
  const auto* end = signed_digits.data() + signed_digits.size();
  const auto [ptr, error] = std::from_chars(signed_digits.data(), end, value);
  // Digits that overflow 32 bits, such as 2147483648, end here.
  if (error != std::errc() || ptr != end) return std::nullopt;
  return value;
}

std::int32_t resolve_domain_id(std::int32_t requested) {
  if (requested != kDomainIdFromEnvironment) return requested;
  const auto text = common::read_env("DDS_DOMAIN_ID");
  if (!text) return 0;
  return parse_domain_id(*text).value_or(0);
}

infrastructure::DdsResult<void> check_domain_id(std::int32_t domain_id) {
  if (domain_id >= 0 && domain_id <= kMaxDomainId) return {};
  ZORVANE_LOG_ERROR("zorvane::dcps::domain", "Invalid domain id {}: its ports leave 0..65535",
                    domain_id);
  return tl::unexpected(infrastructure::DdsError(infrastructure::DdsError::Kind::BadParameter));
}

}  // namespace zorvane::dcps::domain
