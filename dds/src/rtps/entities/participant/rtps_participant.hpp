#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/ip_address.hpp"
#include "common/mutexed.hpp"
#include "rtps/builtin/builtin_endpoints.hpp"
#include "rtps/builtin/data/spdp_discovered_participant_data.hpp"
#include "rtps/entities/participant/endpoint_discovery.hpp"
#include "rtps/entities/participant/local_endpoints.hpp"
#include "rtps/entities/participant/remote_participant_directory.hpp"
#include "rtps/entities/participant/service_slots.hpp"
#include "rtps/entities/participant/set_once.hpp"
#include "rtps/entities/ports/send_command.hpp"
#include "rtps/entities/ports/wire_buffer_pool.hpp"
#include "rtps/rtps_error.hpp"
#include "types/entity_id.hpp"
#include "types/guid.hpp"
#include "types/locator.hpp"

namespace zorvane::infrastructure {
struct PropertyQosPolicy;
}
namespace zorvane::xtypes {
class SharedTypeRegistry;
}
namespace zorvane::rtps::entities::ports {
class SpdpLogic;
class SedpLogic;
class ProtocolLogicFactory;
class RegisteredWriterTable;
class ParticipantWriterTable;
}  // namespace zorvane::rtps::entities::ports
namespace zorvane::rtps::transport {
class TransportPlugin;
}

namespace zorvane::rtps::entities::participant {

// The property that lists a participant's initial peers ("host:port,host:port").
inline constexpr std::string_view kInitialPeersProperty = "zorvane.initial_peers";

// The builtin endpoint set the participant announces: the SPDP, SEDP publication,
// subscription and topic, participant-message and type-lookup endpoints.
inline constexpr std::uint32_t kOwnBuiltinEndpointSet = 0x3000FC3F;

// Entity kinds of the DCPS endpoints.
inline constexpr std::uint8_t kWriterWithKeyKind = 0x02;
inline constexpr std::uint8_t kWriterNoKeyKind = 0x03;
inline constexpr std::uint8_t kReaderNoKeyKind = 0x04;
inline constexpr std::uint8_t kReaderWithKeyKind = 0x07;

// The RTPS side of one domain participant: its identity and own SPDP data, its fourteen
// builtin endpoints, its local endpoints (`LocalEndpoints`: user readers and writers, the
// endpoints seen per topic, the entity-id counter), its remote-participant directory
// (`RemoteParticipantDirectory`), its type registry, its stop request and the slots of its
// protocol logics and transport. What its writers need of it (timer service, sending task,
// liveliness and user-traffic logics) it lends them as `services()`. The directory and the
// endpoints are read through const accessors and changed only through the operations here.
//
// Always held shared (`create`); the logics and timer callbacks hold it weakly, writers and
// their history caches hold its services weakly. Thread-safe: the directory, the endpoints and
// the other containers each have their own locks; the operations here take them one after the
// other and never two at once, and walks over a store work on a snapshot and call each endpoint
// (and so any callback) without a lock. The slots are set once and read without locks.
class RtpsParticipant final : public std::enable_shared_from_this<RtpsParticipant> {
 public:
  // A participant under a fresh GUID prefix, with its own SPDP data (the builtin endpoint set
  // above, the given locators appended to its metatraffic and default unicast lists, the user
  // data of its QoS) and its builtin endpoints; every other container empty, every slot unset.
  // Never fails.
  static std::shared_ptr<RtpsParticipant> create(
      std::uint32_t domain_id, std::uint32_t participant_id,
      std::vector<std::string> interface_addresses,
      std::vector<types::Locator> metatraffic_unicast_locators,
      std::vector<types::Locator> default_unicast_locators,
      std::vector<std::uint8_t> user_data = {});

  RtpsParticipant(const RtpsParticipant&) = delete;
  RtpsParticipant& operator=(const RtpsParticipant&) = delete;

  // Wiring, once, right after creation: the initial peers (from the "zorvane.initial_peers"
  // property when it is there, even empty, else ZORVANE_INITIAL_PEERS), the transport, this
  // participant as the owner of the six reliable builtin writers' histories, then the SPDP,
  // SEDP, user-traffic and writer-liveliness logics made by `factory`. Each slot keeps its
  // first value.
  void init_logics(std::shared_ptr<transport::TransportPlugin> transport,
                   const infrastructure::PropertyQosPolicy& properties,
                   ports::ProtocolLogicFactory& factory);

  // The SPDP, SEDP and user-traffic logics; a fatal error while one is unset.
  std::tuple<std::shared_ptr<ports::SpdpLogic>, std::shared_ptr<ports::SedpLogic>,
             std::shared_ptr<ports::UserLogic>>
  logics() const;
  std::shared_ptr<ports::SpdpLogic> spdp_logic() const { return spdp_logic_.get(); }
  std::shared_ptr<ports::SedpLogic> sedp_logic() const { return sedp_logic_.get(); }
  std::shared_ptr<ports::WlpLogic> wlp_logic() const { return services_->wlp_logic(); }
  std::shared_ptr<ports::UserLogic> user_logic() const { return services_->user_logic(); }
  std::shared_ptr<transport::TransportPlugin> transport() const { return transport_.get(); }
  // The initial peers found by `init_logics` (empty before).
  std::vector<common::SocketAddress> initial_peers() const;

  // The next entity id of `kind` (see `LocalEndpoints::next_entity_id`).
  types::EntityId next_entity_id(std::uint8_t kind) {
    return local_endpoints_.next_entity_id(kind);
  }
  // This participant's prefix with `next_entity_id(kind)`.
  types::Guid new_entity_guid(std::uint8_t kind) {
    return types::Guid{guid_.prefix, next_entity_id(kind)};
  }

  // Identity.
  const types::Guid& guid() const { return guid_; }
  const types::GuidPrefix& guid_prefix() const { return guid_.prefix; }
  std::uint32_t domain_id() const { return domain_id_; }
  std::uint32_t participant_id() const { return participant_id_; }
  const std::vector<std::string>& interface_addresses() const { return interface_addresses_; }
  const builtin::data::SpdpDiscoveredParticipantData& participant_data() const {
    return participant_data_;
  }
  const builtin::BuiltinEndpoints& builtin_endpoints() const { return builtin_endpoints_; }

  // The local pair that serves the remote builtin writer `writer_id`, when this participant's
  // own builtin endpoint set has the pair's reader bit.
  std::optional<builtin::BuiltinPair> builtin_endpoint_pair(const types::EntityId& writer_id) const;

  // The local endpoints and the remote-participant directory, for their queries.
  const LocalEndpoints& local_endpoints() const { return local_endpoints_; }
  const RemoteParticipantDirectory& remote_participants() const { return remote_participants_; }
  const std::shared_ptr<xtypes::SharedTypeRegistry>& type_registry() const {
    return type_registry_;
  }
  // The stop request: once made it stays; read from any thread.
  void request_stop() { stop_requested_.store(true); }
  bool stop_requested() const { return stop_requested_.load(); }

  // The endpoint-discovery callback: replaced atomically, the old one released; `invoke`
  // calls the current one, if any, on the calling thread.
  void set_endpoint_discovery_callback(std::shared_ptr<const EndpointDiscoveryCallback> callback);
  void invoke_discovery_callback(const DiscoveredEndpointEvent& event) const;

  // Local endpoints.
  // Stores a local endpoint under `topic_name`; its announcement is recorded apart.
  void add_local_writer(std::string_view topic_name, std::shared_ptr<writer::RtpsWriter> writer) {
    local_endpoints_.add_writer(topic_name, std::move(writer));
  }
  void add_local_reader(std::string_view topic_name, std::shared_ptr<reader::RtpsReader> reader) {
    local_endpoints_.add_reader(topic_name, std::move(reader));
  }
  // Stores a new local writer under `topic_name`, then registers a user writer (entity kind up
  // to 0x0f) with the writer-liveliness logic, when there is one, with the liveliness of its
  // own announcement. Answers only the error of reading that liveliness (the writer stays
  // stored); the registration's own result is dropped.
  RtpsResult<void> register_local_writer(std::string_view topic_name,
                                         std::shared_ptr<writer::RtpsWriter> writer);
  // Records an endpoint announcement (local or remote) under `topic_name`, replacing the one of
  // the same endpoint.
  void insert_publication(std::string_view topic_name, const types::Guid& writer,
                          LocalEndpoints::PublicationRecord record) {
    local_endpoints_.insert_publication(topic_name, writer, std::move(record));
  }
  void insert_subscription(std::string_view topic_name, const types::Guid& reader,
                           LocalEndpoints::SubscriptionRecord record) {
    local_endpoints_.insert_subscription(topic_name, reader, std::move(record));
  }
  // Removes a local writer: its liveliness registration, timers and heartbeat, its old SEDP
  // announcements (replaced by a dispose that is sent to the matched remote readers), its
  // store entry and every match with it. The store removal and the forgetting are always
  // done; the first failure met on the way is answered afterwards (a failed termination send
  // is also logged).
  RtpsResult<void> remove_local_writer(std::string_view topic_name, const types::EntityId& id);
  // The same for a local reader; afterwards it waits (at most 5 s) for deliveries to the
  // reader that are still running, unless called from a listener callback.
  RtpsResult<void> remove_local_reader(std::string_view topic_name, const types::EntityId& id);
  // Drops the user logic's state of the writer, its liveliness monitoring, every local reader's
  // match with it and its entry under `topic_name`.
  RtpsResult<void> forget_writer(const types::Guid& writer, std::string_view topic_name);
  // Drops every local writer's match with the reader and its entry under `topic_name`.
  RtpsResult<void> forget_reader(const types::Guid& reader, std::string_view topic_name);
  // The same for a remote endpoint under every topic (empty topic entries are kept).
  RtpsResult<void> forget_remote_writer(const types::Guid& writer);
  RtpsResult<void> forget_remote_reader(const types::Guid& reader);

  // Remote participants.
  // A copy of the record of `prefix`, if known.
  std::optional<builtin::data::SpdpDiscoveredParticipantData> remote_participant_proxy_data(
      const types::GuidPrefix& prefix) const {
    return remote_participants_.find(prefix);
  }
  // Stores the record, replacing the one of the same prefix; a new prefix beyond the cap
  // (ZORVANE_MAX_REMOTE_PARTICIPANTS, default 1024) is dropped with a warning.
  RemoteParticipantDirectory::Insertion insert_remote_participant_proxy_data(
      builtin::data::SpdpDiscoveredParticipantData data) {
    return remote_participants_.insert(std::move(data));
  }
  // Stores or replaces the protocol logic's state entry of a remote participant; it is dropped
  // when the participant is removed.
  void set_remote_participant_state(const types::GuidPrefix& prefix,
                                    RemoteParticipantDirectory::State state) {
    remote_participants_.set_state(prefix, std::move(state));
  }
  // Removes a remote participant and everything matched with it: its record, its proxies in the
  // builtin endpoints, its endpoints (forgotten), its per-participant timers, its state entries
  // (the SPDP and user logics forget it too) and its transport peers. Every step is tried; the
  // first error is answered, with the others appended. Unknown prefixes change nothing.
  RtpsResult<void> remove_remote_participant(const types::GuidPrefix& prefix);
  // Drops every proxy of participant `prefix` from the SPDP writer and the six reliable builtin
  // pairs, without status changes or listener calls.
  static void remove_remote_participant_endpoints(const builtin::BuiltinEndpoints& endpoints,
                                                  const types::GuidPrefix& prefix);

  // The local readers matched with the remote writer that are still stored, each with its
  // processing counter raised; the caller calls `end_processing` on each once delivered.
  reader::DeliveryReaders readers_for_delivery(const types::Guid& writer) const {
    return local_endpoints_.readers_for_delivery(writer);
  }
  // The liveliness monitor's callback for a writer whose liveliness expired: marks it in both
  // tables, tells a local writer LIVELINESS_LOST and its matched local readers
  // LIVELINESS_CHANGED; true when `registered` has no entry for the writer.
  bool notify_liveliness_changed(const types::Guid& writer,
                                 ports::RegisteredWriterTable& registered,
                                 ports::ParticipantWriterTable& per_participant) const;

  // The services this participant lends its writers (timer service, sending task, liveliness
  // and user-traffic logics), for a writer made for it to hold weakly.
  std::shared_ptr<writer::WriterHistoryOwner> services() const { return services_; }
  // Hands over the participant's sending task, held weakly: once the task is gone, writers
  // find none. The last handler set counts.
  void set_sending_handler(std::weak_ptr<ports::SendCommandQueue> handler) {
    services_->set_sending_handler(std::move(handler));
  }
  // The send buffers its sending paths share.
  ports::WireBufferPool& wire_buffer_pool() { return wire_buffer_pool_; }

 private:
  struct Token {};

 public:
  // For `create` only.
  RtpsParticipant(Token, std::uint32_t domain_id, std::uint32_t participant_id,
                  std::vector<std::string> interface_addresses,
                  std::vector<types::Locator> metatraffic_unicast_locators,
                  std::vector<types::Locator> default_unicast_locators,
                  std::vector<std::uint8_t> user_data);

 private:
  const types::Guid guid_;
  // Before the builtin endpoints, which get it at construction.
  const std::shared_ptr<ServiceSlots> services_;
  const std::uint32_t domain_id_;
  const std::uint32_t participant_id_;
  const builtin::BuiltinEndpoints builtin_endpoints_;
  const builtin::data::SpdpDiscoveredParticipantData participant_data_;
  RemoteParticipantDirectory remote_participants_;
  std::atomic<std::shared_ptr<const EndpointDiscoveryCallback>> endpoint_discovery_callback_;
  LocalEndpoints local_endpoints_;
  SetOnce<ports::SpdpLogic> spdp_logic_;
  SetOnce<ports::SedpLogic> sedp_logic_;
  SetOnce<transport::TransportPlugin> transport_;
  const std::shared_ptr<xtypes::SharedTypeRegistry> type_registry_;
  const std::vector<std::string> interface_addresses_;
  std::atomic<bool> stop_requested_{false};
  ports::WireBufferPool wire_buffer_pool_;
  mutable common::Mutexed<std::vector<common::SocketAddress>> initial_peers_;
};

// Completes a remote endpoint's record before it is matched: when its unicast list is empty,
// the default unicast locators of its participant (if known) are appended, each once.
void fill_default_unicast_locators(zorvane::builtin::topic::EndpointBuiltinTopicData& record,
                                   const RtpsParticipant& participant);

}  // namespace zorvane::rtps::entities::participant
