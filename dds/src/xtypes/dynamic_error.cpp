/*
 * Renders a `DynamicError` as text by joining a string looked up from its kind to its message,
 * once for display and once for diagnostics.
 */
#include "xtypes/dynamic_error.hpp"

#include "common/debug_format.hpp"

namespace zorvane::xtypes {
namespace {

std::string_view display_prefix(DynamicError::Kind kind) {
  switch (kind) {
    case DynamicError::Kind::ConversionError:
      return "Conversion error: ";
    case DynamicError::Kind::FieldNotFound:
      return "Field not found: ";
    case DynamicError::Kind::InvalidOperation:
      return "Invalid operation: ";
    case DynamicError::Kind::UnsupportedType:
      return "Unsupported type: ";
  }
  // Reached only by a value outside the four enumerators, such as a cast integer; `to_string()`
  // then gives the bare message.
  return "";
}

}  // namespace

// The view refers to a string literal, so it stays valid after the error is gone.
std::string_view kind_name(DynamicError::Kind kind) {
  switch (kind) {
    case DynamicError::Kind::ConversionError:
      return "ConversionError";
    case DynamicError::Kind::FieldNotFound:
      return "FieldNotFound";
    case DynamicError::Kind::InvalidOperation:
      return "InvalidOperation";
    case DynamicError::Kind::UnsupportedType:
      return "UnsupportedType";
  }
  return "";
}

std::string DynamicError::to_string() const {
  // Copied into a string first, as `+` needs one here; `field_not_found("x")` gives "Field not
  // found: x".
  std::string text(display_prefix(kind_));
  return text + message_;
}

std::string DynamicError::debug_string() const {
  std::string text(kind_name(kind_));
  return text + "(" + common::quoted_literal(message_) + ")";
}

}  // namespace zorvane::xtypes
