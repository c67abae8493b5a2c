// Where user traffic goes: the choice among a reader's or writer's locators, and the sends.

#include <cstdint>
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

// A locator of a class the choice knows that the transport serves; shared memory only towards
// this host.
bool usable(const transport::TransportPlugin& transport, const types::Locator& locator) {
  if (locator_class(locator.kind) < 0 || !transport.supports_locator(locator)) return false;
  return locator.kind != types::LOCATOR_KIND_SHM || on_this_host(locator);
}

// The most preferred class among the usable locators, or -1 when none is usable.
int chosen_class(const transport::TransportPlugin& transport,
                 std::span<const types::Locator> locators) {
  int best = -1;
  for (const types::Locator& locator : locators) {
    const int cls = locator_class(locator.kind);
    if ((best < 0 || cls < best) && usable(transport, locator)) best = cls;
  }
  return best;
}

// Whether `locator` is one of those chosen when the choice takes class `cls`; with no class,
// every locator but shared memory of another host.
bool is_chosen(const transport::TransportPlugin& transport, const types::Locator& locator,
               int cls) {
  if (cls < 0) return locator.kind != types::LOCATOR_KIND_SHM || on_this_host(locator);
  return locator_class(locator.kind) == cls && usable(transport, locator);
}

}  // namespace

std::vector<const types::Locator*> UserLogic::choose_destination_locators(
    std::span<const types::Locator> locators) const {
  const int cls = chosen_class(*transport_, locators);
  std::vector<const types::Locator*> chosen;
  for (const types::Locator& locator : locators) {
    if (is_chosen(*transport_, locator, cls)) chosen.push_back(&locator);
  }
  return chosen;
}

namespace {

// The usable locators of a list, each judged once for the first 64: the transport is asked, and
// a shared memory locator checked against this host's addresses, one time per locator and
// send; a locator past those is judged again when it is of the chosen class.
struct Judged {
  static constexpr std::size_t kRemembered = 64;
  std::uint64_t usable = 0;
  int best = -1;
};

Judged judge(const transport::TransportPlugin& transport,
             std::span<const types::Locator> locators) {
  Judged judged;
  for (std::size_t i = 0; i < locators.size(); ++i) {
    const int cls = locator_class(locators[i].kind);
    // Only a class that could win needs the transport's answer.
    if (cls < 0 || (judged.best >= 0 && cls > judged.best)) continue;
    if (!usable(transport, locators[i])) continue;
    if (i < Judged::kRemembered) judged.usable |= std::uint64_t{1} << i;
    if (judged.best < 0 || cls < judged.best) judged.best = cls;
  }
  return judged;
}

// Whether the send goes to `locators[i]`: of the chosen class and usable, or with no class,
// anything but shared memory of another host.
bool chosen_at(const transport::TransportPlugin& transport, const Judged& judged,
               std::span<const types::Locator> locators, std::size_t i) {
  const types::Locator& locator = locators[i];
  if (judged.best < 0) return is_chosen(transport, locator, judged.best);
  if (locator_class(locator.kind) != judged.best) return false;
  // A locator of the chosen class was judged above unless it came after a better one; those
  // are not of the chosen class.
  return i < Judged::kRemembered ? (judged.usable >> i & 1) != 0 : usable(transport, locator);
}

}  // namespace

// Walks the choice in place: a send per sample must not build the list.
RtpsResult<void> UserLogic::send_to_locators(std::span<const types::Locator> locators,
                                             std::span<const std::uint8_t> message) const {
  bool sent = false;
  std::optional<std::string> failure;
  const auto send_one = [&](const types::Locator& locator) {
    auto done = transport_->send(message, transport::SendDestination::to_locator(locator));
    if (done) {
      sent = true;
    } else if (done.error().kind() != transport::IoErrorKind::Unsupported) {
      // A locator the transport cannot serve says nothing of the destination.
      failure = done.error().to_string();
    }
  };
  if (locators.size() == 1) {
    // A lone locator is chosen whether the transport serves it or not (with nothing usable,
    // every locator is), unless it is the shared memory of another host: no judging needed.
    const types::Locator& locator = locators.front();
    if (locator.kind != types::LOCATOR_KIND_SHM || on_this_host(locator)) send_one(locator);
  } else {
    const Judged judged = judge(*transport_, locators);
    for (std::size_t i = 0; i < locators.size(); ++i) {
      if (chosen_at(*transport_, judged, locators, i)) send_one(locators[i]);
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
