#include "xtypes/type_object.hpp"

#include "serialize/byte_order.hpp"
#include "xtypes/md5.hpp"

namespace zorvane::xtypes {

serialize::cdr::ExtensibilityKind TypeFlag::extensibility() const {
  switch (value & 3) {
    case 1:
      return serialize::cdr::ExtensibilityKind::Appendable;
    case 2:
      return serialize::cdr::ExtensibilityKind::Mutable;
    default:
      return serialize::cdr::ExtensibilityKind::Final;
  }
}

std::uint32_t name_hash(std::string_view name) {
  const Md5Digest d = md5(name);
  // The first four bytes of the digest, the first most significant.
  return serialize::load_value<std::uint32_t>(d.data(), serialize::needs_swap(false));
}

TypeKindIndex TypeObject::kind() const {
  return static_cast<TypeKindIndex>(
      std::visit([](const auto& object) { return object.index(); }, value));
}

}  // namespace zorvane::xtypes
