/*
 * Connects the discovery listening threads to one participant's logics, and starts and stops those
 * threads. A received submessage goes from a listening thread to the handler interface, through an
 * adapter, and on to the SPDP or SEDP logic, whose result is handed back unchanged. The thread
 * slots and the wakers live in the SEDP logic, which is how the stopping code finds what the
 * starting code made. The participant's logic slots must be filled before the start, because the
 * adapters are built at that point and not refreshed.
 */
#include "rtps/dcps_bridge/discovery_wiring.hpp"

#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/logic/message_header.hpp"
#include "rtps/logic/participant_message_processor.hpp"
#include "rtps/logic/sedp_logic.hpp"
#include "rtps/logic/spdp_logic.hpp"
#include "rtps/logic/user_logic.hpp"
#include "rtps/task/discovery_traffic/discovery_handlers.hpp"
#include "rtps/task/discovery_traffic/discovery_listening.hpp"
#include "rtps/task/stream_listening/stream_listening.hpp"
#include "utils/threads/internal_thread.hpp"

namespace zorvane::rtps::dcps_bridge {
namespace {

namespace discovery = task::discovery_traffic;
namespace submessages = messages::submessages;
using entities::participant::RtpsParticipant;

// Holds a strong reference to the SPDP logic, so the logic lives at least as long as a thread
// keeps this adapter.
class SpdpAdapter final : public discovery::SpdpHandlers {
 public:
  explicit SpdpAdapter(std::shared_ptr<logic::SpdpLogic> spdp) : spdp_(std::move(spdp)) {}

  RtpsResult<bool> stop_requested() override { return spdp_->stop_requested(); }
  RtpsResult<void> handle_discovered_participant_data(
      builtin::data::SpdpDiscoveredParticipantData data, const common::SocketAddress& source,
      const types::GuidPrefix& header_prefix) override {
    // The callee takes the header prefix before the source address, the reverse of this method's
    // own parameter order.
    return logic::handle_discovered_participant_data(*spdp_, std::move(data), header_prefix,
                                                     source);
  }
  RtpsResult<void> handle_participant_termination(const types::Guid& participant,
                                                  const types::GuidPrefix& header_prefix) override {
    return spdp_->handle_participant_termination(participant, header_prefix);
  }

 private:
  const std::shared_ptr<logic::SpdpLogic> spdp_;
};

// Turns a received builtin submessage into a typed call of the SEDP logic: the message header
// comes from the whole message, the submessage header and body from the entity submessage. Each
// handler reads the body as one fixed type, so a submessage has to be routed to the handler of its
// own kind.
class SedpAdapter final : public discovery::BuiltinSubmessageHandlers {
 public:
  explicit SedpAdapter(std::shared_ptr<logic::SedpLogic> sedp) : sedp_(std::move(sedp)) {}

  RtpsResult<types::GuidPrefix> participant_prefix() override {
    auto participant = sedp_->participant();
    // The prefix is asked of the logic at each call; when the logic can't give its participant,
    // that error is passed on in place of a prefix.
    if (!participant) return tl::unexpected(std::move(participant.error()));
    return (*participant)->guid_prefix();
  }
  RtpsResult<void> handle_heartbeat(const messages::RtpsMessage& message,
                                    const messages::EntitySubmessage& submessage) override {
    return sedp_->handle_builtin_heartbeat(logic::MessageHeader::of(message), *submessage.header,
                                           submessage.as<submessages::Heartbeat>());
  }
  RtpsResult<void> handle_acknack(const messages::RtpsMessage& message,
                                  const messages::EntitySubmessage& submessage) override {
    return sedp_->handle_builtin_acknack(logic::MessageHeader::of(message), *submessage.header,
                                         submessage.as<submessages::AckNack>());
  }
  RtpsResult<void> handle_data(const messages::RtpsMessage& message,
                               const messages::EntitySubmessage& submessage,
                               const messages::MessageReceiver& receiver) override {
    return sedp_->handle_builtin_data(logic::MessageHeader::of(message), *submessage.header,
                                      submessage.as<submessages::Data>(), receiver);
  }
  RtpsResult<void> handle_gap(const messages::RtpsMessage& message,
                              const messages::EntitySubmessage& submessage) override {
    return sedp_->handle_builtin_gap(logic::MessageHeader::of(message), *submessage.header,
                                     submessage.as<submessages::Gap>());
  }

 private:
  const std::shared_ptr<logic::SedpLogic> sedp_;
};

// The logics as the discovery threads see them; the slots are filled once, before the threads
// start, so the adapters are made once.
class LogicDiscoveryHandlers final : public discovery::DiscoveryHandlers {
 public:
  explicit LogicDiscoveryHandlers(const std::shared_ptr<RtpsParticipant>& participant)
      : participant_(participant) {
    // A slot that is empty at this moment leaves its adapter null for the life of this object, and
    // spdp() or sedp() then answers null.
    if (auto spdp = logic::spdp_logic_of(*participant)) {
      spdp_ = std::make_shared<SpdpAdapter>(std::move(spdp));
    }
    if (auto sedp = logic::sedp_logic_of(*participant)) {
      sedp_ = std::make_shared<SedpAdapter>(std::move(sedp));
    }
  }

  std::shared_ptr<discovery::SpdpHandlers> spdp() override { return spdp_; }
  std::shared_ptr<discovery::BuiltinSubmessageHandlers> sedp() override { return sedp_; }
  // The participant-message handlers come with the writer-liveliness protocol.
  std::shared_ptr<discovery::BuiltinSubmessageHandlers> wlp() override { return nullptr; }
  RtpsResult<bool> participant_stop_requested() override {
    // The upgrade is made anew for each call, so a listening thread that outlives the participant
    // gets error 302 here and not a stale stop flag.
    const auto participant = participant_.lock();
    if (!participant) {
      return rtps_fail(RtpsErrorCode::ArcUpgradeError, "Participant already dropped");
    }
    return participant->stop_requested();
  }
  // Nothing reads the last source address of a remote participant yet.
  void record_source_address(const types::GuidPrefix&, const common::SocketAddress&) override {}

 private:
  // Weak, so that the threads holding these handlers don't keep the participant alive through this
  // field.
  const std::weak_ptr<RtpsParticipant> participant_;
  std::shared_ptr<discovery::SpdpHandlers> spdp_;
  std::shared_ptr<discovery::BuiltinSubmessageHandlers> sedp_;
};

}  // namespace

RtpsResult<void> start_listening(logic::SedpLogic& sedp,
                                 std::optional<transport::TransportListener> multicast,
                                 std::optional<transport::TransportListener> unicast,
                                 std::optional<transport::TransportListener> stream) {
  // Done before anything else, so a failure returns with no thread started and no slot touched. On
  // success the strong reference lasts until this function returns, which keeps the participant
  // valid through the whole set-up.
  auto participant = sedp.participant();
  if (!participant) return tl::unexpected(std::move(participant.error()));
  // The wakers come from the SEDP logic's own cells, so waking those cells in stop_listening
  // reaches the threads started here. The stream task below copies its handlers, waker and prefix
  // from the same setup.
  const discovery::DiscoveryListeningSetup setup{
      .handlers = std::make_shared<LogicDiscoveryHandlers>(*participant),
      .guid_prefix = (*participant)->guid_prefix(),
      .domain_id = (*participant)->domain_id(),
      .multicast_waker = sedp.multicast_listener_waker(),
      .unicast_waker = sedp.unicast_listener_waker()};
  // The stream thread serves the discovery unicast traffic too: a unicast listener handed over
  // with a stream listener is released.
  if (stream) unicast.reset();
  // With a stream listener `unicast` is empty by now. Multicast plus unicast listeners thus ask
  // for two discovery threads, while multicast, unicast and stream together ask for a multicast
  // thread here and the stream thread below.
  discovery::DiscoveryListeningThreads threads =
      discovery::start_discovery_listening(setup, std::move(multicast), std::move(unicast));
  // The temporary lock lasts to the end of the statement, so the slot is locked for the assignment
  // alone. A null thread leaves the slot as it was.
  if (threads.multicast) *sedp.multicast_listener_thread().lock() = std::move(threads.multicast);
  if (threads.unicast) *sedp.unicast_listener_thread().lock() = std::move(threads.unicast);
  if (stream) {
    const std::shared_ptr<RtpsParticipant>& local = *participant;
    // One thread serves both discovery and user traffic, so the discovery part, the user part and
    // the task itself are given the same unicast waker cell, and a single wake is meant for all of
    // them.
    task::stream_listening::StreamUnicastListeningTask task{
        .participant = local,
        .discovery = discovery::DiscoveryUnicastListeningTask{discovery::DiscoveryTaskContext{
            setup.handlers, setup.unicast_waker, setup.guid_prefix, setup.domain_id}},
        .user = logic::UserTrafficProcessor{.participant = local,
                                            .user_logic = logic::user_logic_of(*local),
                                            .waker_cell = setup.unicast_waker,
                                            .guid_prefix = setup.guid_prefix},
        .waker_cell = setup.unicast_waker};
    *sedp.unicast_listener_thread().lock() =
        task::stream_listening::start_stream_listening(std::move(task), std::move(*stream));
  }
  return {};
}

void stop_listening(logic::SedpLogic& sedp) {
  (void)sedp.multicast_listener_waker()->wake();
  (void)sedp.unicast_listener_waker()->wake();
  // Both wakers have been signalled before this loop, so while the unicast thread is being joined
  // the multicast one can already be finishing.
  for (auto* slot : {&sedp.unicast_listener_thread(), &sedp.multicast_listener_thread()}) {
    // The thread is moved out under the slot's lock, and the lock ends with this statement, so the
    // join below doesn't hold it. The slot is left null, so a repeated call finds nothing to join.
    std::unique_ptr<utils::threads::InternalThread> thread = std::move(*slot->lock());
    if (thread) thread->stop();
  }
}

}  // namespace zorvane::rtps::dcps_bridge
