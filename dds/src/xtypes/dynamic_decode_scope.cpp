#include <fmt/format.h>

#include <limits>

#include "xtypes/dynamic_decode_scope_internal.hpp"

namespace zorvane::xtypes {
namespace decode_scope_detail {
thread_local constinit DecodeScope::Active active;
}  // namespace decode_scope_detail

using decode_scope_detail::active;

std::uint64_t value_budget_for(std::size_t input_size) {
  const std::uint64_t size = input_size;
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  if (size > (max - kValueBudgetFloor) / kValuesPerInputByte) return max;
  return kValueBudgetFloor + size * kValuesPerInputByte;
}

DecodeScope::DecodeScope(std::size_t input_size, bool key_form) {
  if (active.remaining != nullptr) {
    // A nested reader call keeps the outer budget but reads in its own form.
    state_.key_form = active.key_form;
    active.key_form = key_form;
    return;
  }
  state_.limit = value_budget_for(input_size);
  state_.remaining = state_.limit;
  state_.key_form = key_form;
  active = Active{&state_.remaining, state_.limit, key_form};
  installed_ = true;
}

DecodeScope::~DecodeScope() {
  if (installed_) {
    active = Active{};
  } else {
    active.key_form = state_.key_form;
  }
}

TextResult<void> DecodeScope::exceeded() {
  return tl::unexpected(fmt::format("Decoded values exceed the limit of {}", active.limit));
}

}  // namespace zorvane::xtypes
