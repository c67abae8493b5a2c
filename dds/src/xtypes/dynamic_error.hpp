#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace zorvane::xtypes {

// The error of dynamic types and dynamic data: one of four kinds, each with a message. A plain
// value.
class DynamicError {
 public:
  enum class Kind : std::uint8_t {
    ConversionError,
    FieldNotFound,
    InvalidOperation,
    UnsupportedType
  };

  DynamicError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
  static DynamicError conversion_error(std::string message) {
    return {Kind::ConversionError, std::move(message)};
  }
  static DynamicError field_not_found(std::string message) {
    return {Kind::FieldNotFound, std::move(message)};
  }
  static DynamicError invalid_operation(std::string message) {
    return {Kind::InvalidOperation, std::move(message)};
  }
  static DynamicError unsupported_type(std::string message) {
    return {Kind::UnsupportedType, std::move(message)};
  }

  Kind kind() const { return kind_; }
  const std::string& message() const { return message_; }

  // Display form: "Conversion error: ", "Field not found: ", "Invalid operation: " or
  // "Unsupported type: ", then the message.
  std::string to_string() const;
  // Diagnostic form: the kind name and the message as a quoted literal in parentheses.
  std::string debug_string() const;

  friend bool operator==(const DynamicError&, const DynamicError&) = default;

 private:
  Kind kind_;
  std::string message_;
};

// The kind name as declared ("ConversionError", ...).
std::string_view kind_name(DynamicError::Kind kind);

}  // namespace zorvane::xtypes
