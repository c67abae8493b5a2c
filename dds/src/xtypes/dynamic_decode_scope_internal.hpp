#pragma once

// What one call of a dynamic-data reader shares with every level of its recursive walk: how
// many more values it may create, and whether nested structures are in the flattened key form.
// It lives in a thread-local slot, set by the outermost reader call, because the walk passes
// through every value reader of both editions.

#include <cstddef>
#include <cstdint>
#include <limits>

#include "xtypes/dynamic_serialization.hpp"

namespace zorvane::xtypes {

// Values a decode may create: this many, plus `kValuesPerInputByte` per input byte. Types made
// of many references to one small or empty structure describe values far larger than their
// bytes; the budget keeps such payloads from allocating without end.
inline constexpr std::uint64_t kValueBudgetFloor = std::uint64_t{1} << 18;
inline constexpr std::uint64_t kValuesPerInputByte = 16;

// The value budget of an input of `input_size` bytes.
inline std::uint64_t value_budget_for(std::size_t input_size) {
  const std::uint64_t size = input_size;
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  if (size > (max - kValueBudgetFloor) / kValuesPerInputByte) return max;
  return kValueBudgetFloor + size * kValuesPerInputByte;
}

// Installs the state of a decode on this thread. Inside an outer decode the outer budget stays
// in force and only the form is replaced until the scope ends. Not copyable.
class DecodeScope {
 public:
  DecodeScope(std::size_t input_size, bool key_form);
  ~DecodeScope();
  DecodeScope(const DecodeScope&) = delete;
  DecodeScope& operator=(const DecodeScope&) = delete;

  // Counts one value about to be created: "Decoded values exceed the limit of N" once the
  // budget is spent. Without an active scope nothing is counted. Inline: it runs for every
  // value read.
  static TextResult<void> take_value();
  // Counts `count` values at once (the elements of a packed list), as `count` calls of
  // `take_value` would.
  static TextResult<void> take_values(std::uint64_t count);
  // True when nested structures are read in the key form.
  static bool key_form();
  // True inside a decode on this thread.
  static bool in_decode();

  // The decode in force on this thread; null `remaining` outside any decode.
  struct Active {
    std::uint64_t* remaining = nullptr;
    std::uint64_t limit = 0;
    bool key_form = false;
  };

 private:
  static TextResult<void> exceeded();

  struct State {
    std::uint64_t limit = 0;
    std::uint64_t remaining = 0;
    bool key_form = false;
  };
  State state_;
  bool installed_ = false;
};

namespace decode_scope_detail {
extern thread_local constinit DecodeScope::Active active;
}  // namespace decode_scope_detail

// Inline: one scope is made per sample read.
inline DecodeScope::DecodeScope(std::size_t input_size, bool key_form) {
  DecodeScope::Active& a = decode_scope_detail::active;
  if (a.remaining != nullptr) {
    // A nested reader call keeps the outer budget but reads in its own form.
    state_.key_form = a.key_form;
    a.key_form = key_form;
    return;
  }
  state_.limit = value_budget_for(input_size);
  state_.remaining = state_.limit;
  state_.key_form = key_form;
  a = Active{&state_.remaining, state_.limit, key_form};
  installed_ = true;
}

inline DecodeScope::~DecodeScope() {
  DecodeScope::Active& a = decode_scope_detail::active;
  if (installed_) {
    a = Active{};
  } else {
    a.key_form = state_.key_form;
  }
}

inline TextResult<void> DecodeScope::take_value() {
  DecodeScope::Active& a = decode_scope_detail::active;
  if (a.remaining == nullptr) return {};
  if (*a.remaining == 0) return exceeded();
  --*a.remaining;
  return {};
}

inline TextResult<void> DecodeScope::take_values(std::uint64_t count) {
  DecodeScope::Active& a = decode_scope_detail::active;
  if (a.remaining == nullptr) return {};
  if (*a.remaining < count) {
    *a.remaining = 0;
    return exceeded();
  }
  *a.remaining -= count;
  return {};
}

inline bool DecodeScope::key_form() { return decode_scope_detail::active.key_form; }

inline bool DecodeScope::in_decode() { return decode_scope_detail::active.remaining != nullptr; }

}  // namespace zorvane::xtypes
