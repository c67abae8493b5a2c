#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/ip_address.hpp"
#include "rtps/messages/message_receiver.hpp"
#include "rtps/messages/receiver_state.hpp"
#include "rtps/messages/submessage.hpp"
#include "rtps/messages/submessages/data_view.hpp"
#include "rtps/rtps_error.hpp"
#include "serialize/shared_bytes.hpp"
#include "types/guid_prefix.hpp"
#include "types/protocol_version.hpp"
#include "types/vendor_id.hpp"

namespace zorvane::rtps::messages {

// The 20-byte header of a received message.
struct MessageHead {
  std::array<std::uint8_t, 4> protocol = kRtpsProtocol;
  types::ProtocolVersion version = types::kProtocolVersion;
  types::VendorId vendor_id = types::kVendorId;
  types::GuidPrefix guid_prefix{};
};

// Checks the header of a message as `parse_rtps_message` does, with its errors (101, 102,
// 103), and answers it.
RtpsResult<MessageHead> read_message_head(std::span<const std::uint8_t> bytes);

// The receive road of user traffic: a message's submessages read one at a time and acted on
// as they are met, without a model of the whole message. INFO submessages change one running
// receiver state; each entity submessage is seen with the state in force where it stands.
// It reads, keeps and refuses exactly what `parse_rtps_message` does (malformed and foreign
// submessages passed over, a length past the end ending the walk), so both roads hand the
// same submessages to their handlers. A DATA is viewed in place (`DataView`); the other
// kinds are read into their records. Borrows `bytes`, which must outlive it and whose header
// `read_message_head` accepted. One thread; no locks.
class MessageWalk {
 public:
  MessageWalk(const serialize::SharedBytes& bytes, const types::GuidPrefix& own_guid_prefix,
              const common::SocketAddress& source_address);

  // Moves to the next well-formed entity submessage, applying the INFO submessages before it;
  // false at the end of the message.
  bool next();

  EntitySubmessageKind kind() const { return kind_; }
  const submessages::SubmessageHeader& header() const { return header_; }
  const ReceiverState& state() const { return state_; }
  // The current DATA (kind Data).
  const submessages::DataView& data() const { return data_; }
  // The current record of any other kind.
  template <class T>
  const T& as() const {
    return std::get<T>(body_);
  }

 private:
  const serialize::SharedBytes& bytes_;
  types::GuidPrefix own_guid_prefix_;
  std::size_t at_ = kRtpsHeaderSize;
  ReceiverState state_;
  submessages::SubmessageHeader header_;
  EntitySubmessageKind kind_ = EntitySubmessageKind::Data;
  submessages::DataView data_;
  SubmessageBody body_;
};

}  // namespace zorvane::rtps::messages
