#include "xtypes/type_identifier.hpp"

#include <fmt/format.h>

namespace zorvane::xtypes {

void TypeIdentifier::serialize(std::vector<std::uint8_t>& out) const {
  out.push_back(static_cast<std::uint8_t>(kind_));
  if (is_hashed()) out.insert(out.end(), hash_.begin(), hash_.end());
}

tl::expected<std::pair<TypeIdentifier, std::size_t>, std::string> TypeIdentifier::deserialize(
    std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return tl::unexpected(std::string("Empty data for TypeIdentifier"));
  std::uint8_t d = bytes[0];
  switch (d) {
    case 0x00:
      return std::pair(TypeIdentifier(), std::size_t{1});
    case 0xF1:
    case 0xF2: {
      if (bytes.size() < 15) {
        return tl::unexpected(std::string(d == 0xF1 ? "Insufficient data for MinimalTypeId hash"
                                                    : "Insufficient data for CompleteTypeId hash"));
      }
      EquivalenceHash hash;
      std::copy_n(bytes.begin() + 1, hash.size(), hash.begin());
      return std::pair(TypeIdentifier(static_cast<Kind>(d), hash), std::size_t{15});
    }
    default:
      return tl::unexpected(fmt::format("Unsupported TypeIdentifier discriminator: 0x{:02X}", d));
  }
}

}  // namespace zorvane::xtypes
