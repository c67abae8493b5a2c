/*
 * Turns a transport error into text. Both the display form and the debug form of an error take the
 * code's name from the one switch here, so the two cannot disagree about it.
 */
#include "rtps/transport/transport_error.hpp"

#include <fmt/format.h>

#include "common/debug_format.hpp"

namespace zorvane::rtps::transport {

std::string_view transport_error_code_name(TransportErrorCode code) {
  // There is no default label, so a compiler that warns about unhandled enumerators can point out
  // a code added to the enum but not here.
  switch (code) {
    case TransportErrorCode::TcpConnectionTimeout:
      return "TcpConnectionTimeout";
    case TransportErrorCode::TcpConnectionRefused:
      return "TcpConnectionRefused";
    case TransportErrorCode::TcpBindFailed:
      return "TcpBindFailed";
    case TransportErrorCode::TcpReconnectBackoff:
      return "TcpReconnectBackoff";
    case TransportErrorCode::TcpPeerSendQueueFull:
      return "TcpPeerSendQueueFull";
    case TransportErrorCode::TcpFrameInvalidMagic:
      return "TcpFrameInvalidMagic";
    case TransportErrorCode::TcpFrameTooLarge:
      return "TcpFrameTooLarge";
    case TransportErrorCode::TcpFrameInvalidLength:
      return "TcpFrameInvalidLength";
    case TransportErrorCode::TcpFrameMissingMsgLen:
      return "TcpFrameMissingMsgLen";
    case TransportErrorCode::TcpChannelFull:
      return "TcpChannelFull";
    case TransportErrorCode::TcpConnectBufferFull:
      return "TcpConnectBufferFull";
    case TransportErrorCode::TcpAcceptFailed:
      return "TcpAcceptFailed";
    case TransportErrorCode::TcpReadError:
      return "TcpReadError";
    case TransportErrorCode::TlsMissingProperty:
      return "TlsMissingProperty";
    case TransportErrorCode::TlsFileIoError:
      return "TlsFileIoError";
    case TransportErrorCode::TlsInvalidPem:
      return "TlsInvalidPem";
    case TransportErrorCode::TlsConfigError:
      return "TlsConfigError";
    case TransportErrorCode::TlsHandshakeFailed:
      return "TlsHandshakeFailed";
  }
  // Reached only for a value that matches no enumerator, such as 700 cast to the enum.
  return "Unknown";
}

std::string TransportError::to_string() const {
  // The cast makes fmt print the number: TcpBindFailed with message "in use" gives "Transport
  // Error [712] TcpBindFailed: in use".
  return fmt::format("Transport Error [{}] {}: {}", static_cast<unsigned>(code),
                     transport_error_code_name(code), message);
}

std::string TransportError::debug_string() const {
  // Doubled braces are fmt's escape for literal ones. This form leaves the number out.
  return fmt::format("TransportError {{ code: {}, message: {} }}", transport_error_code_name(code),
                     common::quoted_literal(message));
}

}  // namespace zorvane::rtps::transport
