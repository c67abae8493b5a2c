#include "xtypes/type_object.hpp"

#include <cstring>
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

// From the name's first and last eight bytes (four, or each byte, for shorter names) and its
// length: a few instructions whatever the length, where a byte loop cost several a byte.
// Names that share both ends share a slot, which costs a digest now and then, never a wrong
// hash.
std::size_t slot_of(std::string_view name) {
  const char* p = name.data();
  const std::size_t n = name.size();
  std::uint64_t head = 0;
  std::uint64_t tail = 0;
  if (n >= 8) {
    std::memcpy(&head, p, 8);
    std::memcpy(&tail, p + n - 8, 8);
  } else if (n >= 4) {
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + n - 4, 4);
    head = a;
    tail = b;
  } else {
    for (std::size_t i = 0; i < n; ++i) head = (head << 8) | static_cast<std::uint8_t>(p[i]);
  }
  const std::uint64_t h = (head * 0x9E3779B97F4A7C15ull) ^ ((tail + n) * 0xC2B2AE3D27D4EB4Full);
  return static_cast<std::size_t>(h >> 40) & (kRecentNameSlots - 1);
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
