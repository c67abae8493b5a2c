// Where user traffic goes: the choice among a reader's or writer's locators, and the sends.

#include <array>
#include <optional>
#include <string>

#include "rtps/builtin/data/local_addresses.hpp"
#include "rtps/logic/user_logic.hpp"
#include "rtps/transport/transport_plugin.hpp"

namespace zorvane::rtps::logic {

namespace {

// Preferred first: shared memory, then TCP, then UDP.
int locator_class(std::int32_t kind) {
  switch (kind) {
    case types::LOCATOR_KIND_SHM:
      return 0;
    case types::LOCATOR_KIND_TCPv4:
    case types::LOCATOR_KIND_TCPv6:
      return 1;
    case types::LOCATOR_KIND_UDPv4:
    case types::LOCATOR_KIND_UDPv6:
      return 2;
    default:
      return -1;
  }
}

// A shared-memory locator carries its participant's IPv4 address: the ring only reaches the
// participants of this host.
bool on_this_host(const types::Locator& locator) {
  const auto ip = locator.ipv4_octets();
  return ip[0] == 127 ||
         builtin::data::local_addresses().contains(builtin::data::LocalAddress::ipv4(ip));
}

}  // namespace

std::vector<const types::Locator*> UserLogic::choose_destination_locators(
    std::span<const types::Locator> locators) const {
  std::array<std::vector<const types::Locator*>, 3> classes;
  for (const types::Locator& locator : locators) {
    const int cls = locator_class(locator.kind);
    if (cls < 0 || !transport_->supports_locator(locator)) continue;
    if (locator.kind == types::LOCATOR_KIND_SHM && !on_this_host(locator)) continue;
    classes[static_cast<std::size_t>(cls)].push_back(&locator);
  }
  for (auto& chosen : classes) {
    if (!chosen.empty()) return std::move(chosen);
  }
  std::vector<const types::Locator*> all;
  all.reserve(locators.size());
  for (const types::Locator& locator : locators) {
    if (locator.kind != types::LOCATOR_KIND_SHM || on_this_host(locator)) all.push_back(&locator);
  }
  return all;
}

RtpsResult<void> UserLogic::send_to_locators(std::span<const types::Locator> locators,
                                             std::span<const std::uint8_t> message) const {
  bool sent = false;
  std::optional<std::string> failure;
  for (const types::Locator* locator : choose_destination_locators(locators)) {
    auto done = transport_->send(message, transport::SendDestination::to_locator(*locator));
    if (done) {
      sent = true;
    } else if (done.error().kind() != transport::IoErrorKind::Unsupported) {
      // A locator the transport cannot serve says nothing of the destination.
      failure = done.error().to_string();
    }
  }
  if (sent) return {};
  if (failure) return rtps_fail(RtpsErrorCode::Io, failure->empty() ? "IO Error" : *failure);
  return rtps_fail(RtpsErrorCode::InvalidEntityKind, "No valid locators found");
}

RtpsResult<void> UserLogic::send_to_locator(const types::Locator& locator,
                                            std::span<const std::uint8_t> message) const {
  return send_to_locators(std::span<const types::Locator>(&locator, 1), message);
}

}  // namespace zorvane::rtps::logic
