#pragma once

// Helpers of the participant tests. A participant's RTPS side binds and, once enabled, sends,
// so every participant of these tests lives in a forked child inside a network namespace of
// its own; a body answers "ok" or what went wrong.

#include <memory>
#include <string>

#include "dcps/domain/domain_participant.hpp"
#include "dcps/domain/domain_participant_factory.hpp"
#include "infrastructure/status_kind.hpp"

namespace zorvane::dcps::domain::testing {

// Ends a body with the failed condition and its line.
#define ZORVANE_REQUIRE(condition)                                                          \
  do {                                                                                      \
    if (!(condition)) {                                                                     \
      return std::string("failed: " #condition " (line ") + std::to_string(__LINE__) + ")"; \
    }                                                                                       \
  } while (false)

// A participant of `factory` in `domain` with the default QoS, not enabled unless the factory
// QoS says so; null on failure.
inline std::shared_ptr<DomainParticipant> make_participant(DomainParticipantFactory& factory,
                                                           std::int32_t domain = 0) {
  auto created =
      factory.create_participant(domain, std::nullopt, nullptr, infrastructure::STATUS_MASK_ALL);
  return created ? *created : nullptr;
}

// Deletes the participant and releases the handle the test held.
inline bool delete_and_release(DomainParticipantFactory& factory,
                               const std::shared_ptr<DomainParticipant>& participant) {
  const bool deleted = factory.delete_participant(participant).has_value();
  participant->release_handle();
  return deleted;
}

}  // namespace zorvane::dcps::domain::testing
