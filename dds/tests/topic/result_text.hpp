#pragma once

// What the topic tests read out of results.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "infrastructure/error.hpp"
#include "serialize/shared_bytes.hpp"

namespace zorvane::dcps::topic::test {

// The text a failed result carries; "(success)" for a success.
template <class Result>
std::string error_text(const Result& result) {
  return result ? std::string("(success)") : result.error().message();
}

// The kind of a failed result; none for a success.
template <class Result>
std::optional<infrastructure::DdsError::Kind> failure_of(const Result& result) {
  if (result) return std::nullopt;
  return result.error().kind();
}

inline std::vector<std::uint8_t> octets(const serialize::SharedBytes& bytes) {
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace zorvane::dcps::topic::test
