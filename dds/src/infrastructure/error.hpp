#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <tl/expected.hpp>

namespace zorvane::serialize {
class SerializeError;
}

namespace zorvane::infrastructure {

// The error of every DCPS operation: one of the standard DDS return codes, or `Error` with a
// text saying what failed. A plain value; it never refers to the object that failed.
class DdsError {
 public:
  enum class Kind : std::uint8_t {
    Error,
    Unsupported,
    BadParameter,
    PreconditionNotMet,
    OutOfResources,
    NotEnabled,
    ImmutablePolicy,
    InconsistentPolicy,
    AlreadyDeleted,
    Timeout,
    NoData,
    IllegalOperation,
  };

  // A kind without text; `Kind::Error` built this way carries the empty text.
  constexpr explicit DdsError(Kind kind) : kind_(kind) {}
  // `Error` carrying a text.
  static DdsError error(std::string message) { return DdsError(Kind::Error, std::move(message)); }
  // Any kind carrying a text that says why, for refusals whose kind alone leaves the caller
  // guessing (which parameter, which value).
  static DdsError with_text(Kind kind, std::string message) {
    return DdsError(kind, std::move(message));
  }

  Kind kind() const { return kind_; }
  // The carried text; empty for `Error` made without one and for kinds made without
  // `with_text`.
  const std::string& message() const { return message_; }

  // Display form: "Error: <text>", "Unsupported operation", "Bad parameter", ...; another kind
  // carrying a text adds ": <text>".
  std::string to_string() const;
  // Diagnostic form: the kind name, and for `Error` (or another kind carrying a text) the text
  // as a quoted literal in parentheses.
  std::string debug_string() const;

  friend bool operator==(const DdsError&, const DdsError&) = default;

 private:
  DdsError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

  Kind kind_;
  std::string message_;
};

// The kind name as declared ("Error", "BadParameter", ...).
std::string_view kind_name(DdsError::Kind kind);

// The failure of an encoding step that reports a `DdsError` (the dynamic-value encoder), as
// the CDR writers report it: `SerializationError` carrying the error's display text. The
// writers' step runner finds it through the error's type.
serialize::SerializeError serialization_error_from(const DdsError& error);

template <class T>
using DdsResult = tl::expected<T, DdsError>;

// Shorthands for answering a failed result.
inline tl::unexpected<DdsError> fail(DdsError::Kind kind) { return tl::unexpected(DdsError(kind)); }
inline tl::unexpected<DdsError> fail_with(std::string message) {
  return tl::unexpected(DdsError::error(std::move(message)));
}

}  // namespace zorvane::infrastructure
