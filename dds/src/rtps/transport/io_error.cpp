/*
 * Builds the transports' common error value from two sources: system error numbers and the TCP and
 * TLS layers' own errors. Each source has its own table that reduces it to an `IoErrorKind`, and
 * several inputs may share one kind. The finer detail stays beside the kind, as the system number
 * or the wrapped error, so callers can match coarsely or exactly.
 */
#include "rtps/transport/io_error.hpp"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace zorvane::rtps::transport {
namespace {

IoErrorKind io_kind_of_transport_code(TransportErrorCode code) {
  switch (code) {
    case TransportErrorCode::TcpConnectionTimeout:
      return IoErrorKind::TimedOut;
    case TransportErrorCode::TcpConnectionRefused:
      return IoErrorKind::ConnectionRefused;
    case TransportErrorCode::TcpBindFailed:
      return IoErrorKind::AddrInUse;
    // Backoff and full queues or buffers share one kind; a caller that must tell them apart reads
    // the code from `transport_error()`.
    case TransportErrorCode::TcpReconnectBackoff:
    case TransportErrorCode::TcpPeerSendQueueFull:
    case TransportErrorCode::TcpChannelFull:
    case TransportErrorCode::TcpConnectBufferFull:
      return IoErrorKind::WouldBlock;
    case TransportErrorCode::TcpFrameInvalidMagic:
    case TransportErrorCode::TcpFrameTooLarge:
    case TransportErrorCode::TcpFrameInvalidLength:
    case TransportErrorCode::TcpFrameMissingMsgLen:
    case TransportErrorCode::TlsInvalidPem:
    case TransportErrorCode::TlsConfigError:
      return IoErrorKind::InvalidData;
    case TransportErrorCode::TcpAcceptFailed:
    case TransportErrorCode::TlsHandshakeFailed:
      return IoErrorKind::ConnectionAborted;
    case TransportErrorCode::TcpReadError:
      return IoErrorKind::ConnectionReset;
    case TransportErrorCode::TlsMissingProperty:
      return IoErrorKind::InvalidInput;
    case TransportErrorCode::TlsFileIoError:
      return IoErrorKind::NotFound;
  }
  // The switch has no default, which lets the compiler warn about an unlisted enumerator; a value
  // outside the enumeration ends up here.
  return IoErrorKind::Other;
}

}  // namespace

std::string_view io_error_kind_name(IoErrorKind kind) {
  switch (kind) {
    case IoErrorKind::NotFound:
      return "NotFound";
    case IoErrorKind::PermissionDenied:
      return "PermissionDenied";
    case IoErrorKind::ConnectionRefused:
      return "ConnectionRefused";
    case IoErrorKind::ConnectionReset:
      return "ConnectionReset";
    case IoErrorKind::ConnectionAborted:
      return "ConnectionAborted";
    case IoErrorKind::NotConnected:
      return "NotConnected";
    case IoErrorKind::AddrInUse:
      return "AddrInUse";
    case IoErrorKind::AddrNotAvailable:
      return "AddrNotAvailable";
    case IoErrorKind::WouldBlock:
      return "WouldBlock";
    case IoErrorKind::InvalidInput:
      return "InvalidInput";
    case IoErrorKind::InvalidData:
      return "InvalidData";
    case IoErrorKind::TimedOut:
      return "TimedOut";
    case IoErrorKind::Interrupted:
      return "Interrupted";
    case IoErrorKind::UnexpectedEof:
      return "UnexpectedEof";
    case IoErrorKind::Unsupported:
      return "Unsupported";
    case IoErrorKind::Other:
      return "Other";
  }
  return "Other";
}

// No number maps to `InvalidData` or `UnexpectedEof`; those kinds have to be given explicitly or,
// for `InvalidData`, come from a transport code.
IoErrorKind io_error_kind_of_errno(int errno_value) {
  switch (errno_value) {
    case ENOENT:
      return IoErrorKind::NotFound;
    case EACCES:
    case EPERM:
      return IoErrorKind::PermissionDenied;
    case ECONNREFUSED:
      return IoErrorKind::ConnectionRefused;
    case ECONNRESET:
      return IoErrorKind::ConnectionReset;
    case ECONNABORTED:
      return IoErrorKind::ConnectionAborted;
    case ENOTCONN:
      return IoErrorKind::NotConnected;
    case EADDRINUSE:
      return IoErrorKind::AddrInUse;
    case EADDRNOTAVAIL:
      return IoErrorKind::AddrNotAvailable;
#if EWOULDBLOCK != EAGAIN
    // Guarded because the two names are the same number on Linux, and a repeated case label would
    // not compile.
    case EWOULDBLOCK:
#endif
    case EAGAIN:
      return IoErrorKind::WouldBlock;
    case EINVAL:
      return IoErrorKind::InvalidInput;
    case ETIMEDOUT:
      return IoErrorKind::TimedOut;
    case EINTR:
      return IoErrorKind::Interrupted;
    case EOPNOTSUPP:
      return IoErrorKind::Unsupported;
    default:
      return IoErrorKind::Other;
  }
}

// Members initialise in declaration order, so the kind and the message are read from `error`
// before the last one moves it away.
IoError::IoError(TransportError error)
    : kind_(io_kind_of_transport_code(error.code)),
      message_(error.to_string()),
      transport_(std::move(error)) {}

IoError IoError::from_errno(int errno_value) {
  char buffer[256];
  // The GNU strerror_r answers a pointer that may or may not be `buffer`.
  const char* description = strerror_r(errno_value, buffer, sizeof buffer);
  // The text is copied into the message here, while `buffer` is still alive. On Linux, ENOENT (2)
  // gives kind `NotFound` and "No such file or directory (os error 2)".
  IoError error(io_error_kind_of_errno(errno_value),
                fmt::format("{} (os error {})", description, errno_value));
  error.os_error_ = errno_value;
  return error;
}

// Call it right after the failing call, since any library call in between may overwrite `errno`.
IoError IoError::last_os_error() { return from_errno(errno); }

}  // namespace zorvane::rtps::transport
