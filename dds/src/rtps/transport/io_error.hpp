#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "rtps/transport/transport_error.hpp"

namespace zorvane::rtps::transport {

// The kinds of I/O failure the transports tell apart; an operating-system error keeps the kind
// its error number maps to (`Other` when none fits).
enum class IoErrorKind {
  NotFound,
  PermissionDenied,
  ConnectionRefused,
  ConnectionReset,
  ConnectionAborted,
  NotConnected,
  AddrInUse,
  AddrNotAvailable,
  WouldBlock,
  InvalidInput,
  InvalidData,
  TimedOut,
  Interrupted,
  UnexpectedEof,
  Unsupported,
  Other,
};

// The member's name ("WouldBlock").
std::string_view io_error_kind_name(IoErrorKind kind);

// The error of every fallible transport operation and of the sockets underneath: a kind and a
// message. The message is the transport's own text ("Socket is closed"), the system's
// description of an OS error, or a wrapped `TransportError` of the TCP and TLS layers, whose
// code survives so callers can still match on it. A plain value.
class IoError {
 public:
  IoError(IoErrorKind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
  // The TCP or TLS error, with the kind its code converts to.
  explicit IoError(TransportError error);
  // The error of system error number `errno_value`: its kind and the text
  // "<description> (os error <n>)".
  static IoError from_errno(int errno_value);
  // The same for the calling thread's `errno`.
  static IoError last_os_error();

  IoErrorKind kind() const { return kind_; }
  const std::string& message() const { return message_; }
  // The system error number, for an OS error.
  std::optional<int> os_error() const { return os_error_; }
  // The wrapped TCP or TLS error, when there is one.
  const std::optional<TransportError>& transport_error() const { return transport_; }

  // The message; for a wrapped transport error its "Transport Error [..." line.
  std::string to_string() const { return message_; }

  friend bool operator==(const IoError&, const IoError&) = default;

 private:
  IoErrorKind kind_;
  std::string message_;
  std::optional<int> os_error_;
  std::optional<TransportError> transport_;
};

// The kind a system error number maps to.
IoErrorKind io_error_kind_of_errno(int errno_value);

template <typename T>
using IoResult = tl::expected<T, IoError>;

inline tl::unexpected<IoError> io_fail(IoErrorKind kind, std::string message) {
  return tl::unexpected(IoError(kind, std::move(message)));
}

}  // namespace zorvane::rtps::transport
