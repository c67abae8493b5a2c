#include "xtypes/type_object.hpp"

#include <string>
#include <string_view>
#include <vector>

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

namespace {

// Names hashed on this thread lately, one slot per cheap hash of the name (a later name of the
// same slot takes it over). Member names repeat across the types of a document and of a peer's
// announcements: a lookup costs a small part of a digest, and less than a hash-table search
// keyed by the whole string. Each slot's text keeps its room, so refills seldom allocate.
constexpr std::size_t kRecentNameSlots = 2048;

struct RecentName {
  std::string name;
  std::uint32_t hash = 0;
  bool used = false;
};

std::size_t slot_of(std::string_view name) {
  std::uint32_t h = 2166136261u;  // FNV-1a
  for (const char c : name) h = (h ^ static_cast<std::uint8_t>(c)) * 16777619u;
  return h & (kRecentNameSlots - 1);
}

}  // namespace

std::uint32_t name_hash(std::string_view name) {
  thread_local std::vector<RecentName> recent(kRecentNameSlots);
  RecentName& slot = recent[slot_of(name)];
  if (slot.used && slot.name == name) return slot.hash;
  const Md5Digest d = md5(name);
  // The first four bytes of the digest, the first most significant.
  slot.hash = serialize::load_value<std::uint32_t>(d.data(), serialize::needs_swap(false));
  slot.name.assign(name);
  slot.used = true;
  return slot.hash;
}

TypeKindIndex TypeObject::kind() const {
  return static_cast<TypeKindIndex>(
      std::visit([](const auto& object) { return object.index(); }, value));
}

}  // namespace zorvane::xtypes
