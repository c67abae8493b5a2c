#pragma once

// What both sides of the example make first: a participant in the domain and the topic of
// interop::Msg, and their orderly end.

#include <memory>
#include <string>

#include "infrastructure/error.hpp"

namespace zorvane::dcps::domain {
class DomainParticipant;
}  // namespace zorvane::dcps::domain
namespace zorvane::dcps::topic {
class Topic;
}  // namespace zorvane::dcps::topic
namespace zorvane::xtypes {
class DynamicTypeSupport;
}  // namespace zorvane::xtypes

namespace example {

struct Options;

struct Session {
  std::shared_ptr<zorvane::dcps::domain::DomainParticipant> participant;
  std::shared_ptr<const zorvane::xtypes::DynamicTypeSupport> type_support;
  std::shared_ptr<zorvane::dcps::topic::Topic> topic;
};

// A participant of the options' domain with the topic named there.
zorvane::infrastructure::DdsResult<Session> open_session(const Options& options);

// Deletes what the participant contains (its writers and readers leave the other side at
// once), then the participant itself.
zorvane::infrastructure::DdsResult<void> close_session(Session& session);

// Prints "zorvane_example: <what>: <error>" on stderr and answers 1, the exit status.
int report_failure(const std::string& what, const zorvane::infrastructure::DdsError& error);

}  // namespace example
