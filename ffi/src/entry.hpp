#pragma once

// What every exported function does around its body: no exception leaves it, required
// pointers are checked in order, and text arguments are checked as UTF-8.

#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "handles.hpp"
#include "last_error.hpp"
#include "zorvane/zorvane.h"

namespace zorvane::ffi {

// The code of a failure that escaped a body: 25 for an allocation the caller's sizes made
// impossible (the text emptied, as for OutOfResources), else 1 with the failure's text.
std::int32_t code_of_escaped_failure(const std::exception_ptr& failure);

// Runs the body of an exported function; whatever it throws becomes a code.
template <class Body>
std::int32_t entry(Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return code_of_escaped_failure(std::current_exception());
  }
}

// The null-pointer refusal: stores "null pointer argument: <name>", answers 100.
std::int32_t null_argument(std::string_view name);

// The first of the named pointers that is NULL, refused; 0 when none is. Inline, so that a
// call's few checks of pointers that are there cost a comparison each.
struct Required {
  const void* pointer;
  std::string_view name;
};
inline std::int32_t check_required(std::initializer_list<Required> pointers) {
  for (const Required& required : pointers) {
    if (required.pointer == nullptr) return null_argument(required.name);
  }
  return ZorvaneOk;
}

// The body of an operation on one handle: the handle (named `name`) and then `outputs` checked
// for NULL, the cell opened (11 for a handle of another kind or a freed one), and the body
// called with what the cell holds.
template <class CellType, class Handle, class Body>
std::int32_t on_cell(Handle* handle, std::string_view name, std::initializer_list<Required> outputs,
                     Body&& body) {
  return entry([&]() -> std::int32_t {
    if (handle == nullptr) return null_argument(name);
    if (auto code = check_required(outputs)) return code;
    auto* cell = open<CellType>(handle);
    if (cell == nullptr) return ZorvaneBadParameter;
    return body(cell->value);
  });
}

// The bytes up to the NUL when they are UTF-8; none otherwise (the caller answers 11 without
// touching the last error).
std::optional<std::string_view> text_in(const char* text);
// Copies of the first `count` texts; none when the array (with entries) or one of them is NULL
// or not UTF-8. A count of 0 is the empty list whatever the array.
std::optional<std::vector<std::string>> texts_in(const char* const* texts, std::size_t count);

// The buffer-and-capacity form of text out: 1 with `interior_nul_message` for a text holding
// a NUL, 101 when the text and its NUL exceed `buf_len`, else the copy and 0.
std::int32_t copy_text_out(std::string_view text, char* buf, std::size_t buf_len,
                           std::string_view interior_nul_message);

}  // namespace zorvane::ffi
