/*
 * Defines the per-thread decode state that the inline scope functions share, and keeps the
 * formatting of the budget error out of them.
 */
#include <fmt/format.h>

#include "xtypes/dynamic_decode_scope_internal.hpp"

namespace zorvane::xtypes {
namespace decode_scope_detail {
thread_local constinit DecodeScope::Active active;
}  // namespace decode_scope_detail

using decode_scope_detail::active;

// Reports the outermost decode's limit, which nested scopes leave in place.
TextResult<void> DecodeScope::exceeded() {
  return tl::unexpected(fmt::format("Decoded values exceed the limit of {}", active.limit));
}

}  // namespace zorvane::xtypes
