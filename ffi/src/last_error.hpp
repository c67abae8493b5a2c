#pragma once

// The per-thread last-error text of the C API and the mapping of DCPS errors to its codes.

#include <cstdint>
#include <string>
#include <string_view>

#include "infrastructure/error.hpp"
#include "zorvane/zorvane.h"

namespace zorvane::ffi {

// Replaces the calling thread's text with a copy of `text`.
void set_last_error(std::string_view text);
// Empties the calling thread's text.
void clear_last_error();
// The calling thread's text; empty when there is none.
const std::string& last_error();

// `Error` stores its text and answers 1; every other kind empties the text and answers its
// code.
std::int32_t error_to_return_code(const infrastructure::DdsError& error);

// 0 for success, else the error's code.
template <class T>
std::int32_t to_return_code(const infrastructure::DdsResult<T>& result) {
  return result ? ZorvaneOk : error_to_return_code(result.error());
}

}  // namespace zorvane::ffi
