/*
 * Makes the 12-byte prefix that sets one participant's entities apart from another's.
 * `generate_guid_prefix` gathers the time, process id and a stack address, and `make_guid_prefix`
 * turns them into bytes. The second step reads nothing from its surroundings, so equal inputs give
 * equal prefixes.
 */
#include "types/guid_prefix.hpp"

#include <unistd.h>

#include <fmt/format.h>

#include "common/clock.hpp"
#include "common/siphash.hpp"
#include "types/guid_prefix_internal.hpp"
#include "types/vendor_id.hpp"

namespace zorvane::types {

namespace {

// Shifting fixes the byte order whatever the host uses, so the hash input is the same 28 bytes (16
// + 4 + 8) everywhere.
template <class T>
void append_le(common::SipHasher& h, T value) {
  std::uint8_t bytes[sizeof(T)];
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
  h.write(bytes, sizeof(T));
}

}  // namespace

GuidPrefix make_guid_prefix(unsigned __int128 t, std::uint32_t pid, std::uint64_t stack_address) {
  common::SipHasher h = common::SipHasher::sip13();
  append_le(h, t);
  append_le(h, pid);
  append_le(h, stack_address);
  const std::uint64_t hash = h.finish();

  GuidPrefix p{};
  p[0] = kVendorId[0];
  p[1] = kVendorId[1];
  // Low byte first: a hash of 0x0102030405060708 puts 0x08 in p[2] and 0x01 in p[9].
  for (std::size_t i = 0; i < 8; ++i) p[2 + i] = static_cast<std::uint8_t>(hash >> (8 * i));
  // Bits 56 to 71 of the time. Bit 56 counts steps of about 834 days, so prefixes made close
  // together differ through the hash.
  p[10] = static_cast<std::uint8_t>(t >> 56);
  p[11] = static_cast<std::uint8_t>(t >> 64);
  return p;
}

GuidPrefix generate_guid_prefix() {
  const auto ns = common::clock().realtime().count();
  // A negative count cast to 128 bits unsigned would become a huge number, so times before the
  // epoch become 0.
  const unsigned __int128 t = ns < 0 ? 0 : static_cast<unsigned __int128>(ns);
  // Any location of this frame will do; it differs between threads.
  volatile std::uint8_t stack_marker = 0;
  const auto address = reinterpret_cast<std::uintptr_t>(&stack_marker);
  return make_guid_prefix(t, static_cast<std::uint32_t>(::getpid()), address);
}

std::string debug_string(const GuidPrefix& prefix) {
  return fmt::format("[{}]", fmt::join(prefix, ", "));
}

}  // namespace zorvane::types

std::size_t std::hash<zorvane::types::GuidPrefix>::operator()(
    const zorvane::types::GuidPrefix& p) const noexcept {
  return zorvane::common::table_hash(p);
}
