#include "xtypes/type_object.hpp"

#include <string>
#include <unordered_map>

#include "serialize/byte_order.hpp"
#include "xtypes/md5.hpp"
#include "xtypes/shared_name.hpp"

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

namespace {

// Names hashed on this thread lately. Member names repeat across the types of a document and of
// a peer's announcements, and a lookup costs a small part of a digest. Bounded: emptied when
// full.
constexpr std::size_t kRecentNameHashes = 4096;

}  // namespace

std::uint32_t name_hash(std::string_view name) {
  thread_local std::unordered_map<std::string, std::uint32_t, NameHash, NameEqual> recent;
  if (const auto found = recent.find(name); found != recent.end()) return found->second;
  const Md5Digest d = md5(name);
  // The first four bytes of the digest, the first most significant.
  const auto hash = serialize::load_value<std::uint32_t>(d.data(), serialize::needs_swap(false));
  if (recent.size() >= kRecentNameHashes) recent.clear();
  recent.emplace(name, hash);
  return hash;
}

TypeKindIndex TypeObject::kind() const {
  return static_cast<TypeKindIndex>(
      std::visit([](const auto& object) { return object.index(); }, value));
}

}  // namespace zorvane::xtypes
