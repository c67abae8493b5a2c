#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zorvane::rtps::transport {

// The numbered failures of the TCP and TLS layers; the numbers are what "Transport Error ["
// shows and are the only values.
enum class TransportErrorCode : std::uint16_t {
  TcpConnectionTimeout = 710,
  TcpConnectionRefused = 711,
  TcpBindFailed = 712,
  TcpReconnectBackoff = 730,
  TcpPeerSendQueueFull = 731,
  TcpFrameInvalidMagic = 740,
  TcpFrameTooLarge = 741,
  TcpFrameInvalidLength = 742,
  TcpFrameMissingMsgLen = 743,
  TcpChannelFull = 760,
  TcpConnectBufferFull = 761,
  TcpAcceptFailed = 770,
  TcpReadError = 771,
  TlsMissingProperty = 780,
  TlsFileIoError = 781,
  TlsInvalidPem = 782,
  TlsConfigError = 783,
  TlsHandshakeFailed = 784,
};

// The member's name ("TcpConnectionRefused"), also the code's debug form.
std::string_view transport_error_code_name(TransportErrorCode code);

// The error of the TCP and TLS layers: a code and a message. It crosses the transport
// interface as an `IoError` (see there).
struct TransportError {
  TransportErrorCode code;
  std::string message;

  // "Transport Error [711] TcpConnectionRefused: peer closed".
  std::string to_string() const;
  // "TransportError { code: TcpConnectionRefused, message: \"peer closed\" }".
  std::string debug_string() const;

  friend bool operator==(const TransportError&, const TransportError&) = default;
};

}  // namespace zorvane::rtps::transport
