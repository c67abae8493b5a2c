#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "common/mutexed.hpp"
#include "rtps/entities/ports/user_logic.hpp"
#include "rtps/entities/reader/reader_routes.hpp"
#include "rtps/logic/message_header.hpp"
#include "types/locator.hpp"
#include "types/sequence_number.hpp"

namespace zorvane::rtps::entities::participant {
class RtpsParticipant;
}
namespace zorvane::rtps::entities::reader {
class RtpsReader;
}
namespace zorvane::rtps::entities::writer {
class StatefulWriter;
class StatelessWriter;
struct ReaderProxy;
}  // namespace zorvane::rtps::entities::writer
namespace zorvane::rtps::messages {
struct ReceiverState;
}
namespace zorvane::rtps::messages::submessages {
struct AckNack;
struct Data;
struct DataFrag;
struct Gap;
struct Heartbeat;
struct HeartbeatFrag;
struct NackFrag;
struct SubmessageHeader;
}  // namespace zorvane::rtps::messages::submessages
namespace zorvane::rtps::transport {
class TransportPlugin;
}
namespace zorvane::utils::threads {
class InternalThread;
class WakerCell;
}  // namespace zorvane::utils::threads

namespace zorvane::rtps::logic {

class ArmedTimers;
class FragmentStore;
struct NackFragRetry;
class SharedSendCredit;

// The user-traffic logic of one participant: the writer side sends changes as DATA and
// DATA_FRAG with GAPs and piggy-backed HEARTBEATs under the send credit; the reader side takes
// in DATA, HEARTBEAT and GAP of matched remote writers; the writer side hears ACKNACKs.
// Handlers run on the receiving thread; sends run on the thread that added the change.
// Thread-safe: it holds no lock of its own across calls, only those of the endpoints it
// touches. A writer's sends (the send pass, repairs, heartbeats and the first reply to an
// ACKNACK) run with its cache locked, and then with its matched readers' lock inside that one;
// the `..._locked` functions are those roads.
class UserLogic final : public entities::ports::UserLogic {
 public:
  using ReaderList = entities::reader::DeliveryReaders;
  using ThreadSlot = common::Mutexed<std::unique_ptr<utils::threads::InternalThread>>;

  UserLogic(const std::shared_ptr<entities::participant::RtpsParticipant>& participant,
            std::shared_ptr<transport::TransportPlugin> transport);
  ~UserLogic() override;

  // The participant, or 302 "Participant already dropped".
  RtpsResult<std::shared_ptr<entities::participant::RtpsParticipant>> participant() const;
  const std::shared_ptr<transport::TransportPlugin>& transport() const { return transport_; }
  const std::shared_ptr<SharedSendCredit>& shared_send_credit() const {
    return shared_send_credit_;
  }
  // The reassembly buffers of DATA_FRAG samples for every local reader.
  FragmentStore& fragment_store() const { return *fragment_store_; }
  // The timers local readers armed to answer HEARTBEATs (the ACKNACK, the NACK_FRAG rounds)
  // that have not fired yet.
  const std::shared_ptr<ArmedTimers>& armed_responses() const { return armed_responses_; }
  // The user-traffic thread and the waker that ends its poll (filled by the bridge's start).
  ThreadSlot& listener_thread() { return *listener_thread_; }
  const std::shared_ptr<utils::threads::WakerCell>& listener_waker() const {
    return listener_waker_;
  }

  // Writer side.
  RtpsResult<void> send_new_change_locked(entities::writer::RtpsWriter& writer,
                                          entities::writer::WriterHistoryCache& history) override;
  // [INFO_DST, HEARTBEAT] to one reliable reader (nothing for a best-effort one), then, with
  // `send_gap`, a GAP for the changes irrelevant to it from the first in the cache. The caller
  // holds the lock of `history`, the writer's cache; the matched readers' lock is taken inside.
  RtpsResult<void> send_heartbeat_to_reader_locked(
      entities::writer::StatefulWriter& writer, const entities::writer::ReaderProxy& proxy,
      bool send_gap, const entities::writer::WriterHistoryCache& history);
  // [INFO_DST, GAP] declaring [start, end] irrelevant to the reader.
  RtpsResult<void> send_gap_to_reader(const types::Guid& writer,
                                      const entities::writer::ReaderProxy& proxy,
                                      const types::EntityId& writer_id, types::SequenceNumber start,
                                      types::SequenceNumber end);
  // Of `locators`, the shared-memory ones the transport serves, else its TCP ones, else its
  // UDP ones; all of them when no class has a member. A shared-memory locator whose address is
  // not of this host (loopback or the local address set) is never chosen.
  std::vector<const types::Locator*> choose_destination_locators(
      std::span<const types::Locator> locators) const;
  // Sends `message` to every chosen locator, all of them even after a failure; success when
  // one send succeeded, else 100 with the last real failure, else 200 "No valid locators
  // found".
  RtpsResult<void> send_to_locators(std::span<const types::Locator> locators,
                                    std::span<const std::uint8_t> message) const;
  RtpsResult<void> send_to_locator(const types::Locator& locator,
                                   std::span<const std::uint8_t> message) const;

  // Reader side: the submessages of user traffic, each with the receiver state at its
  // position in the message.
  RtpsResult<void> handle_data(const MessageHeader& header, const messages::submessages::Data& data,
                               const messages::ReceiverState& state);
  RtpsResult<void> handle_data_frag(const MessageHeader& header,
                                    const messages::submessages::DataFrag& data_frag,
                                    const messages::ReceiverState& state);
  RtpsResult<void> handle_gap(const MessageHeader& header, const messages::submessages::Gap& gap);
  RtpsResult<void> handle_heartbeat(const MessageHeader& header,
                                    const messages::submessages::SubmessageHeader& sub,
                                    const messages::submessages::Heartbeat& heartbeat);
  RtpsResult<void> handle_heartbeat_frag(const MessageHeader& header,
                                         const messages::submessages::HeartbeatFrag& heartbeat);
  // Writer side of feedback.
  RtpsResult<void> handle_acknack(const MessageHeader& header,
                                  const messages::submessages::SubmessageHeader& sub,
                                  const messages::submessages::AckNack& acknack);
  RtpsResult<void> handle_nack_frag(const MessageHeader& header,
                                    const messages::submessages::NackFrag& nack_frag);

  // The local readers a submessage of remote `writer` addressed to `reader_id` (0: every
  // matched one) reaches, each with its processing counter raised: the caller calls
  // `end_processing` on each when done. 400 "No reader found for user data" for a reader id
  // no local reader has.
  RtpsResult<ReaderList> find_readers(const types::Guid& writer, const types::EntityId& reader_id);
  // The same in `participant`, already found by a caller that handles many submessages.
  static RtpsResult<ReaderList> find_readers(
      const entities::participant::RtpsParticipant& participant, const types::Guid& writer,
      const types::EntityId& reader_id);
  // 400 "RTPS entity not found", or 201 "Not a StatefulWriter".
  RtpsResult<std::shared_ptr<entities::writer::StatefulWriter>> find_stateful_writer(
      const types::EntityId& writer_id);

  RtpsResult<void> send_acknacks(std::span<const entities::ports::SendAckNack> items) override;

  // The writer roads of the sending task. Kind 6: a HEARTBEAT (with `preemptive`, only to a
  // reader not yet sent one, and a GAP for what is irrelevant to it). Kind 7: one HEARTBEAT
  // per remote participant still lacking acknowledgements, none once all acknowledged.
  RtpsResult<void> send_reader_heartbeat(const entities::ports::ReaderHeartbeat& command) override;
  RtpsResult<void> send_writer_heartbeat(const entities::ports::WriterHeartbeat& command) override;
  // Kind 8: the changes the reader asked for go to that reader alone as DATA or DATA_FRAG
  // (under the send credit), and every asked-for number the history no longer holds, or that
  // is irrelevant to the reader, as a GAP; numbers it acknowledged get nothing.
  RtpsResult<void> repair_changes(const entities::ports::AckNackResponse& command) override;
  // Kind 9: the fragments the reader asked for, of changes still held and fragments they have,
  // under the send credit; asked-for changes no longer held get a GAP.
  RtpsResult<void> repair_fragments(const entities::ports::NackFragResponse& command) override;

 private:
  // One ACKNACK of `reader_id` to `writer` once this thread's receive batch ends or has held
  // it for a few datagrams (at once when none is open), however often it is asked for
  // meanwhile; with it one NACK_FRAG round for each of `fragment_rounds` (samples of that
  // writer only partly here).
  void answer_at_batch_end(const types::EntityId& reader_id, const types::Guid& writer,
                           std::vector<NackFragRetry> fragment_rounds);

  RtpsResult<void> send_stateful_locked(entities::writer::StatefulWriter& writer,
                                        entities::writer::WriterHistoryCache& history);
  RtpsResult<void> send_stateless_locked(entities::writer::StatelessWriter& writer,
                                         entities::writer::WriterHistoryCache& history);

  const std::weak_ptr<entities::participant::RtpsParticipant> participant_;
  const std::shared_ptr<transport::TransportPlugin> transport_;
  const std::shared_ptr<SharedSendCredit> shared_send_credit_;
  const std::unique_ptr<FragmentStore> fragment_store_;
  const std::shared_ptr<ArmedTimers> armed_responses_;
  const std::unique_ptr<ThreadSlot> listener_thread_;
  const std::shared_ptr<utils::threads::WakerCell> listener_waker_;
};

// The participant's user logic, when it is this folder's.
std::shared_ptr<UserLogic> user_logic_of(const entities::participant::RtpsParticipant& participant);

}  // namespace zorvane::rtps::logic
