#pragma once

// Pieces the user logic's dispatch and its reader-side handlers share.

#include <optional>
#include <utility>
#include <vector>

#include "rtps/entities/reader/rtps_reader.hpp"
#include "rtps/entities/reader/writer_proxy.hpp"
#include "rtps/logic/user_logic.hpp"
#include "rtps/messages/receiver_state.hpp"
#include "rtps/messages/submessages/data.hpp"
#include "rtps/messages/submessages/data_frag.hpp"
#include "rtps/messages/submessages/data_view.hpp"
#include "rtps/messages/submessages/submessage_header.hpp"
#include "types/guid.hpp"

namespace zorvane::rtps::entities::reader {
class StatefulReader;
}

namespace zorvane::rtps::logic {

// The readers `UserLogic::find_readers` handed out, their processing counters raised until
// this goes out of scope, or until `release` passes them on.
class ScopedReaders {
 public:
  // Moved in once: the list holds its readers inline.
  explicit ScopedReaders(UserLogic::ReaderList&& readers) : readers_(std::move(readers)) {}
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

// What the DATA of one message already did for the DATA after them in it: the writer whose
// liveliness the last of them asserted, so that a run of one writer's DATA asserts it once,
// and the readers the last of them reached, held (their counters raised) for the next DATA of
// the same writer and reader id while no store or match changed meanwhile. Reset (the readers
// let go of) before anything but a DATA is handled, and before the message's batch ends, so
// that no listener runs while the readers are held for later DATA.
struct MessageMarks {
  std::optional<types::Guid> asserted_writer;
  types::Guid route_writer;
  types::EntityId route_reader;
  std::uint64_t route_epoch = 0;
  std::optional<ScopedReaders> route;

  void reset() {
    asserted_writer.reset();
    route.reset();
  }
};

// The same for a DATA viewed in place by the one-pass walk of `message`, in the participant the
// walk found once; its payload is shared with the message where `payload_may_pin` allows,
// copied otherwise. `marks` is the message's, kept across its DATA.
RtpsResult<void> receive_data(const entities::participant::RtpsParticipant& participant,
                              const MessageHeader& header,
                              const messages::submessages::SubmessageHeader& sub,
                              const messages::submessages::DataView& data,
                              const messages::ReceiverState& state,
                              const serialize::SharedBytes& message, MessageMarks& marks);

// A received payload may keep its whole message alive (its change holds a slice of it) when the
// message is at most `kPinnedMessageFloor` bytes or at most `kPinnedMessageRatio` times the
// payload: a change kept long by a reader that does not take then pins no more than that. A
// larger message is copied out of. (A UDP receive area bounds on its own what its datagrams
// pin together.)
inline constexpr std::size_t kPinnedMessageFloor = 16384;
inline constexpr std::size_t kPinnedMessageRatio = 64;
inline bool payload_may_pin(std::size_t payload, std::size_t message) {
  return message <= kPinnedMessageFloor || message / kPinnedMessageRatio <= payload;
}

// `UserLogic::handle_data_frag` likewise.
RtpsResult<void> receive_data_frag(UserLogic& logic, const MessageHeader& header,
                                   const messages::submessages::SubmessageHeader& sub,
                                   const messages::submessages::DataFrag& frag,
                                   const messages::ReceiverState& state);

// The change of a DATA, or of a reassembled DATA_FRAG sample, as every reader gets it: kind,
// instance and coherent sets from the inline QoS (numbers in the submessage's byte order),
// without one an alive change. The payload is the one copy all readers share.
entities::history::CacheChange received_change(
    const types::Guid& writer, types::SequenceNumber sn, const serialize::SharedBytes& payload,
    const std::optional<messages::submessages::InlineQos>& inline_qos, bool little_endian,
    const std::optional<types::RtpsTime>& source_timestamp);
// The INFO_TS in force at a submessage.
std::optional<types::RtpsTime> timestamp_of(const messages::ReceiverState& state);
// Takes the writer's announced ownership strength and lifespan into the change and orders it
// by the reader's record of the writer (`fragments` goes to a reliable reader's record); a
// change dropped there, or refused by the cache, is no failure of the message.
void deliver_received_change(entities::reader::RtpsReader& reader,
                             entities::history::CacheChange&& change,
                             entities::reader::FragmentBookkeeping fragments = {});

// The reliable readers among `readers` that hold a record of `writer`; the others (best-effort
// readers, and readers of this participant that took an unmatched local writer's data) have
// no repair state to update.
std::vector<entities::reader::StatefulReader*> reliable_readers_of(const ScopedReaders& readers,
                                                                   const types::Guid& writer);

}  // namespace zorvane::rtps::logic
