// Where user traffic goes: the choice among a reader's or writer's locators, and the sends.

#include "rtps/logic/user_logic.hpp"

namespace zorvane::rtps::logic {

std::vector<const types::Locator*> UserLogic::choose_destination_locators(
    std::span<const types::Locator> locators) const {
  std::vector<const types::Locator*> chosen;
  for (const auto& locator : locators) chosen.push_back(&locator);
  return chosen;
}

RtpsResult<void> UserLogic::send_to_locators(std::span<const types::Locator>,
                                             std::span<const std::uint8_t>) const {
  return {};
}

RtpsResult<void> UserLogic::send_to_locator(const types::Locator&,
                                            std::span<const std::uint8_t>) const {
  return {};
}

}  // namespace zorvane::rtps::logic
