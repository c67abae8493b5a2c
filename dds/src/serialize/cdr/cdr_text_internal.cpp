#include "serialize/cdr/cdr_text_internal.hpp"

#include "common/utf.hpp"
#include "serialize/byte_order.hpp"

namespace zorvane::serialize::cdr {

SerializeResult<std::string> text_from_string_bytes(std::string bytes) {
  // Only one terminator is removed; an inner NUL or a string without one stays as it is.
  if (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
  if (!common::is_valid_utf8(bytes)) return tl::unexpected(SerializeError::invalid_string());
  return bytes;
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
  if (static_cast<std::uint32_t>(value) > 2) {
    return tl::unexpected(SerializeError::invalid_enum_discriminant(value));
  }
  return value;
}

}  // namespace zorvane::serialize::cdr
