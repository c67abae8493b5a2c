#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zorvane::infrastructure {

// Base of the 32-bit flag sets (status kinds, instance, sample and view states). `Derived`
// names the set, so that sets of different kinds do not mix. Bits outside the defined ones are
// kept as they are.
template <class Derived>
struct FlagSet {
  std::uint32_t bits = 0;

  constexpr FlagSet() = default;
  constexpr explicit FlagSet(std::uint32_t raw) : bits(raw) {}

  static constexpr Derived from_bits(std::uint32_t raw) { return Derived(raw); }
  constexpr std::uint32_t to_bits() const { return bits; }
  constexpr bool is_empty() const { return bits == 0; }
  // Every bit of `other` is in this set.
  constexpr bool contains(Derived other) const { return (bits & other.bits) == other.bits; }
  // Some bit of `other` is in this set.
  constexpr bool intersects(Derived other) const { return (bits & other.bits) != 0; }

  friend constexpr Derived operator|(Derived a, Derived b) { return Derived(a.bits | b.bits); }
  friend constexpr Derived operator&(Derived a, Derived b) { return Derived(a.bits & b.bits); }
  // Every bit not in `a` (for clearing: `changed &= ~kind`).
  friend constexpr Derived operator~(Derived a) { return Derived(~a.bits); }
  constexpr Derived& operator|=(Derived other) {
    bits |= other.bits;
    return static_cast<Derived&>(*this);
  }
  constexpr Derived& operator&=(Derived other) {
    bits &= other.bits;
    return static_cast<Derived&>(*this);
  }
  friend constexpr bool operator==(Derived a, Derived b) { return a.bits == b.bits; }
};

// One named entry of a flag set's table; an entry may name several bits.
struct FlagName {
  std::string_view name;
  std::uint32_t bits;
};

// The flags text of `value`: "0x0" for 0; otherwise the names of the table entries, in table
// order, whose bits are all in `value` and that cover a bit not yet named, joined by " | ",
// then any bits no entry covered as "0x" and lower-case hexadecimal.
std::string flags_text(std::uint32_t value, std::span<const FlagName> table);

}  // namespace zorvane::infrastructure
