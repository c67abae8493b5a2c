#pragma once

// Pieces the user logic's dispatch and its reader-side handlers share.

#include <utility>
#include <vector>

#include "rtps/entities/reader/rtps_reader.hpp"
#include "rtps/logic/user_logic.hpp"
#include "rtps/messages/receiver_state.hpp"
#include "rtps/messages/submessages/data.hpp"
#include "rtps/messages/submessages/submessage_header.hpp"

namespace zorvane::rtps::entities::reader {
class StatefulReader;
}

namespace zorvane::rtps::logic {

// The readers `UserLogic::find_readers` handed out, their processing counters raised until
// this goes out of scope, or until `release` passes them on.
class ScopedReaders {
 public:
  explicit ScopedReaders(UserLogic::ReaderList readers) : readers_(std::move(readers)) {}
  ScopedReaders(const ScopedReaders&) = delete;
  ScopedReaders& operator=(const ScopedReaders&) = delete;
  ~ScopedReaders() {
    for (const auto& reader : readers_) reader->end_processing();
  }

  const UserLogic::ReaderList& readers() const { return readers_; }
  // The readers, still counted as in use: the taker lowers the counters.
  UserLogic::ReaderList release() { return std::exchange(readers_, {}); }

 private:
  UserLogic::ReaderList readers_;
};

// `UserLogic::handle_data` with the DATA's submessage header, whose byte order its inline QoS
// numbers are written in.
RtpsResult<void> receive_data(UserLogic& logic, const MessageHeader& header,
                              const messages::submessages::SubmessageHeader& sub,
                              const messages::submessages::Data& data,
                              const messages::ReceiverState& state);

// The reliable readers among `readers` that hold a record of `writer`; the others (best-effort
// readers, and readers of this participant that took an unmatched local writer's data) have
// no repair state to update.
std::vector<entities::reader::StatefulReader*> reliable_readers_of(const ScopedReaders& readers,
                                                                   const types::Guid& writer);

}  // namespace zorvane::rtps::logic
