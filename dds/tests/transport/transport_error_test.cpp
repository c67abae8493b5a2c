/*
 * Pins down how transport errors look as text and how they map onto the general I/O error type.
 * The tests build errors from a transport code, from an errno value or from a refused locator
 * kind, and compare the resulting kind, text and retained origin. They share no state and can run
 * in any order.
 */
#include <cerrno>

#include <gtest/gtest.h>

#include "rtps/transport/io_error.hpp"
#include "rtps/transport/locator_kinds.hpp"
#include "rtps/transport/transport_error.hpp"

namespace zorvane::rtps::transport {
namespace {

// The display form carries the number, the name and the message; the debug form drops the number
// and quotes the message.
TEST(TransportErrorTest, DisplayAndDebugForms) {
  const TransportError refused{TransportErrorCode::TcpConnectionRefused, "peer closed"};
  EXPECT_EQ(refused.to_string(), "Transport Error [711] TcpConnectionRefused: peer closed");
  EXPECT_EQ(refused.debug_string(),
            "TransportError { code: TcpConnectionRefused, message: \"peer closed\" }");
}

TEST(TransportErrorTest, ConvertsToIoErrorKeepingCodeAndText) {
  struct Case {
    TransportErrorCode code;
    IoErrorKind kind;
  };
  // Several codes share a kind: a full channel and a reconnect back-off both become WouldBlock.
  // The kind alone therefore cannot identify the cause, which is why the loop also checks that the
  // original code survives.
  const Case cases[] = {
      {TransportErrorCode::TcpConnectionTimeout, IoErrorKind::TimedOut},
      {TransportErrorCode::TcpConnectionRefused, IoErrorKind::ConnectionRefused},
      {TransportErrorCode::TcpBindFailed, IoErrorKind::AddrInUse},
      {TransportErrorCode::TcpReconnectBackoff, IoErrorKind::WouldBlock},
      {TransportErrorCode::TcpPeerSendQueueFull, IoErrorKind::WouldBlock},
      {TransportErrorCode::TcpFrameInvalidMagic, IoErrorKind::InvalidData},
      {TransportErrorCode::TcpFrameTooLarge, IoErrorKind::InvalidData},
      {TransportErrorCode::TcpFrameInvalidLength, IoErrorKind::InvalidData},
      {TransportErrorCode::TcpFrameMissingMsgLen, IoErrorKind::InvalidData},
      {TransportErrorCode::TcpChannelFull, IoErrorKind::WouldBlock},
      {TransportErrorCode::TcpConnectBufferFull, IoErrorKind::WouldBlock},
      {TransportErrorCode::TcpAcceptFailed, IoErrorKind::ConnectionAborted},
      {TransportErrorCode::TcpReadError, IoErrorKind::ConnectionReset},
      {TransportErrorCode::TlsMissingProperty, IoErrorKind::InvalidInput},
      {TransportErrorCode::TlsFileIoError, IoErrorKind::NotFound},
      {TransportErrorCode::TlsInvalidPem, IoErrorKind::InvalidData},
      {TransportErrorCode::TlsConfigError, IoErrorKind::InvalidData},
      {TransportErrorCode::TlsHandshakeFailed, IoErrorKind::ConnectionAborted},
  };
  for (const Case& c : cases) {
    const TransportError error{c.code, "x"};
    const IoError io(error);
    EXPECT_EQ(io.kind(), c.kind) << transport_error_code_name(c.code);
    // ASSERT rather than EXPECT, because the next line dereferences the optional.
    ASSERT_TRUE(io.transport_error().has_value());
    EXPECT_EQ(io.transport_error()->code, c.code);
    EXPECT_EQ(io.to_string(), error.to_string());
  }
  // The loop compares the two texts only with each other; this literal fixes the actual wording
  // after conversion.
  const IoError handshake(TransportError{TransportErrorCode::TlsHandshakeFailed, "bad cert"});
  EXPECT_EQ(handshake.to_string(), "Transport Error [784] TlsHandshakeFailed: bad cert");
}

TEST(TransportErrorTest, OsErrorsKeepTheirKindAndNumber) {
  const IoError in_use = IoError::from_errno(EADDRINUSE);
  EXPECT_EQ(in_use.kind(), IoErrorKind::AddrInUse);
  EXPECT_EQ(in_use.os_error(), EADDRINUSE);
  // Only the start of the suffix is checked, since the number that follows it differs between
  // platforms.
  EXPECT_NE(in_use.to_string().find("(os error "), std::string::npos);
  EXPECT_EQ(IoError::from_errno(EAGAIN).kind(), IoErrorKind::WouldBlock);
  // EMFILE stands for an errno without a kind of its own here, which ends up as Other.
  EXPECT_EQ(IoError::from_errno(EMFILE).kind(), IoErrorKind::Other);
}

TEST(TransportErrorTest, RefusedLocatorKindsAreNamed) {
  // Both UDP values and both TCP values share one name, while 32 and the negative -1 must give
  // "UNKNOWN" instead of failing.
  const std::pair<std::int32_t, const char*> cases[] = {
      {1, "UDP"},  {2, "UDP"},      {4, "TCP"},     {8, "TCP"},
      {16, "SHM"}, {32, "UNKNOWN"}, {-1, "UNKNOWN"}};
  for (const auto& [kind, name] : cases) {
    const IoError error = unsupported_locator_kind(kind);
    EXPECT_EQ(error.kind(), IoErrorKind::Unsupported);
    EXPECT_EQ(error.message(), name) << kind;
  }
}

}  // namespace
}  // namespace zorvane::rtps::transport
