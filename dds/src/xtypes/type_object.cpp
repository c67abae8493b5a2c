#include "xtypes/type_object.hpp"

#include <fmt/format.h>

namespace zorvane::xtypes {

tl::expected<TypeObject, std::string> TypeObject::from_bytes(std::vector<std::uint8_t> bytes) {
  auto parsed = deserialize(bytes);
  if (!parsed) return tl::unexpected(parsed.error());
  return TypeObject(std::move(bytes));
}

std::vector<std::uint8_t> TypeObject::serialize_with_prefix() const {
  std::vector<std::uint8_t> out(4 + bytes_.size());
  out[1] = 0x01;
  std::copy(bytes_.begin(), bytes_.end(), out.begin() + 4);
  return out;
}

tl::expected<std::pair<TypeObject, std::size_t>, std::string> TypeObject::deserialize(
    std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return tl::unexpected(std::string("Empty data for TypeObject"));
  if (bytes[0] != 0xF1 && bytes[0] != 0xF2) {
    return tl::unexpected(fmt::format("Unknown TypeObject kind: 0x{:02X}", bytes[0]));
  }
  return std::pair(TypeObject(std::vector<std::uint8_t>(bytes.begin(), bytes.end())), bytes.size());
}

}  // namespace zorvane::xtypes
