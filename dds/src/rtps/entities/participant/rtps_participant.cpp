/*
 * Builds a participant and wires it to its transport and protocol logics in two phases. The
 * constructor sets up the identity, services, builtin endpoints and own SPDP data; init_logics
 * then fills the slots, which it can do only once a shared pointer owns the object. Callers that
 * need the logics fetch them through logics(), which treats an unset slot as fatal. The discovery
 * callback is held apart from this wiring and can be swapped at any time, even while another
 * thread is calling it.
 */
#include "rtps/entities/participant/rtps_participant.hpp"

#include <utility>

#include "common/env.hpp"
#include "common/ip_address.hpp"
#include "common/log.hpp"
#include "fatal.hpp"
#include "infrastructure/participant_properties.hpp"
#include "rtps/entities/ports/protocol_logics.hpp"
#include "rtps/transport/transport_plugin.hpp"
#include "types/guid_prefix.hpp"
#include "utils/timer/timer_handler.hpp"
#include "xtypes/type_registry.hpp"

namespace zorvane::rtps::entities::participant {

namespace {

// The locators are appended to whatever the record's constructor put into its lists, so nothing
// already there is lost.
builtin::data::SpdpDiscoveredParticipantData own_participant_data(
    std::uint32_t domain_id, const types::GuidPrefix& prefix,
    std::vector<types::Locator> metatraffic_unicast, std::vector<types::Locator> default_unicast,
    std::vector<std::uint8_t> user_data) {
  builtin::data::SpdpDiscoveredParticipantData data(domain_id, prefix, kOwnBuiltinEndpointSet);
  data.user_data = std::move(user_data);
  data.metatraffic_unicast_locator_list.insert(data.metatraffic_unicast_locator_list.end(),
                                               metatraffic_unicast.begin(),
                                               metatraffic_unicast.end());
  data.default_unicast_locator_list.insert(data.default_unicast_locator_list.end(),
                                           default_unicast.begin(), default_unicast.end());
  return data;
}

// The property, when present, wins even with an empty value: it is the participant's own
// setting.
std::vector<common::SocketAddress> initial_peers_of(
    const infrastructure::PropertyQosPolicy& properties) {
  if (auto value = properties.find_property(kInitialPeersProperty)) {
    return common::parse_socket_address_list(*value);
  }
  return common::env_initial_peers();
}

// The participant's own GUID: its prefix with the entity id 00 00 01 c1.
types::Guid participant_guid(const types::GuidPrefix& prefix) {
  return types::Guid{prefix, types::EntityId{{0x00, 0x00, 0x01}, types::EntityKind{0xc1}}};
}

}  // namespace

// std::make_shared needs a public constructor, so the private Token type is what keeps other code
// from naming its first argument.
std::shared_ptr<RtpsParticipant> RtpsParticipant::create(
    std::uint32_t domain_id, std::uint32_t participant_id,
    std::vector<std::string> interface_addresses,
    std::vector<types::Locator> metatraffic_unicast_locators,
    std::vector<types::Locator> default_unicast_locators, std::vector<std::uint8_t> user_data) {
  return std::make_shared<RtpsParticipant>(
      Token{}, domain_id, participant_id, std::move(interface_addresses),
      std::move(metatraffic_unicast_locators), std::move(default_unicast_locators),
      std::move(user_data));
}

// Members are initialised in the order the class declares them, not the order written here. guid_
// must stay first because the timer service, the builtin endpoints and the SPDP data read it, and
// services_ must stay ahead of builtin_endpoints_, which takes it.
RtpsParticipant::RtpsParticipant(Token, std::uint32_t domain_id, std::uint32_t participant_id,
                                 std::vector<std::string> interface_addresses,
                                 std::vector<types::Locator> metatraffic_unicast_locators,
                                 std::vector<types::Locator> default_unicast_locators,
                                 std::vector<std::uint8_t> user_data)
    : guid_(participant_guid(types::generate_guid_prefix())),
      // The one place the participant's timer service is made.
      services_(std::make_shared<ServiceSlots>(utils::timer::TimerHandler::create(guid_.prefix))),
      domain_id_(domain_id),
      participant_id_(participant_id),
      builtin_endpoints_(guid_, services_),
      participant_data_(
          own_participant_data(domain_id, guid_.prefix, std::move(metatraffic_unicast_locators),
                               std::move(default_unicast_locators), std::move(user_data))),
      type_registry_(xtypes::TypeRegistry::new_shared()),
      interface_addresses_(std::move(interface_addresses)) {}

void RtpsParticipant::init_logics(std::shared_ptr<transport::TransportPlugin> transport,
                                  const infrastructure::PropertyQosPolicy& properties,
                                  ports::ProtocolLogicFactory& factory) {
  // One copy is stored for initial_peers() and the list itself is moved into the SPDP logic below,
  // so both start from the same peers.
  auto peers = initial_peers_of(properties);
  *initial_peers_.lock() = peers;
  transport_.set(std::move(transport));
  // Throws std::bad_weak_ptr unless a shared pointer already owns the participant, which is why
  // this wiring can't be done in the constructor.
  const auto self = shared_from_this();
  // Read back from the slot instead of reusing the argument: the slot keeps its first value, so
  // the logics get the transport that transport() also answers.
  const auto wired_transport = transport_.get();
  spdp_logic_.set(factory.make_spdp_logic(self, wired_transport, std::move(peers)));
  sedp_logic_.set(factory.make_sedp_logic(self, wired_transport));
  services_->set_user_logic(factory.make_user_logic(self, wired_transport));
  services_->set_wlp_logic(factory.make_wlp_logic(self, wired_transport));
}

std::tuple<std::shared_ptr<ports::SpdpLogic>, std::shared_ptr<ports::SedpLogic>,
           std::shared_ptr<ports::UserLogic>>
RtpsParticipant::logics() const {
  // The returned shared pointers keep the logics alive while the caller uses them. The checks run
  // in order, so before init_logics the failure names spdp_logic. The single accessors return the
  // slot's value without this check.
  auto spdp = spdp_logic_.get();
  if (!spdp) fatal("spdp_logic not set");
  auto sedp = sedp_logic_.get();
  if (!sedp) fatal("sedp_logic not set");
  auto user = services_->user_logic();
  if (!user) fatal("user_logic not set");
  return {std::move(spdp), std::move(sedp), std::move(user)};
}

std::vector<common::SocketAddress> RtpsParticipant::initial_peers() const {
  // The list is copied while the temporary guard still holds the lock.
  return *initial_peers_.lock();
}

std::optional<builtin::BuiltinPair> RtpsParticipant::builtin_endpoint_pair(
    const types::EntityId& writer_id) const {
  // The set passed is the one this participant announces, not the one announced by the remote
  // side.
  return builtin_endpoints_.builtin_endpoint_pair(writer_id,
                                                  participant_data_.available_builtin_endpoints);
}

void RtpsParticipant::set_endpoint_discovery_callback(
    std::shared_ptr<const EndpointDiscoveryCallback> callback) {
  // The old callback comes back as a temporary and is released once the swap is done. A null
  // pointer switches notifications off.
  endpoint_discovery_callback_.exchange(std::move(callback));
}

void RtpsParticipant::invoke_discovery_callback(const DiscoveredEndpointEvent& event) const {
  // Both a null pointer and a callback object that holds no function are skipped. The loaded copy
  // keeps the callback alive during the call, so a callback that has just been replaced may still
  // be running after the setter returns.
  if (auto callback = endpoint_discovery_callback_.load(); callback && *callback) {
    (*callback)(event);
  }
}

}  // namespace zorvane::rtps::entities::participant
