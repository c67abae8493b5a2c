/*
 * Turns raw string bytes and UTF-16 units into checked UTF-8 text and restricts representation
 * ids, answering a typed error for input that breaks the rule.
 */
#include "serialize/cdr/cdr_text_internal.hpp"

#include "serialize/byte_order.hpp"

namespace zorvane::serialize::cdr {

SerializeResult<std::string_view> string_text(const std::uint8_t* bytes, std::size_t length) {
  std::string_view text;
  if (!string_text_to(bytes, length, text)) return tl::unexpected(SerializeError::invalid_string());
  return text;
}

SerializeResult<std::string> text_from_utf16_units(std::vector<std::uint16_t>& units, bool swap) {
  if (swap) {
    for (auto& unit : units) unit = byte_swap(unit);
  }
  auto text = common::utf16_to_utf8(units);
  if (!text) return tl::unexpected(SerializeError::invalid_wide_character());
  return std::move(*text);
}

SerializeResult<std::int32_t> checked_representation_id(std::int32_t value) {
  // The unsigned cast folds negatives into the same test: -1 becomes 4294967295 and is refused
  // like 3.
  if (static_cast<std::uint32_t>(value) > 2) {
    return tl::unexpected(SerializeError::invalid_enum_discriminant(value));
  }
  return value;
}

}  // namespace zorvane::serialize::cdr
