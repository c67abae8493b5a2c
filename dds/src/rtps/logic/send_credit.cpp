#include "rtps/logic/send_credit.hpp"

#include <utility>

namespace zorvane::rtps::logic {

std::optional<SharedSendCredit::CreditWindow> SharedSendCredit::find(
    const types::GuidPrefix&) const {
  return std::nullopt;
}

void SharedSendCredit::update(const types::GuidPrefix&,
                              const std::function<void(std::optional<CreditWindow>&)>&) {}

void SharedSendCredit::remove(const types::GuidPrefix&) {}

SendCreditTracker::SendCreditTracker(std::optional<std::uint64_t> configured_budget,
                                     std::shared_ptr<SharedSendCredit> shared)
    : configured_budget_(configured_budget),
      backstop_(kDefaultBackstop),
      shared_(std::move(shared)) {}

SendCreditTracker::Credit SendCreditTracker::available(
    const entities::participant::RtpsParticipant&, const types::GuidPrefix&, bool) {
  return {};
}

void SendCreditTracker::consume(const types::GuidPrefix&, std::uint64_t, bool) {}

FragmentSelection select_fragment_batches(const std::vector<FragmentBatch>&, std::uint32_t,
                                          std::uint64_t, std::uint64_t, std::uint64_t, bool, bool) {
  return {};
}

}  // namespace zorvane::rtps::logic
