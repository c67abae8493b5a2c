/*
 * Sets up and takes down the DDS entities that both roles start from. Opening follows dependence:
 * the participant, the type support made through it, then the topic that uses that support.
 * Closing empties the participant before deleting it, and a failed step returns its error with the
 * session's pointers still set.
 */
#include "session.hpp"

#include <cstdio>

#include "dcps/domain/domain_participant.hpp"
#include "dcps/domain/domain_participant_factory.hpp"
#include "dcps/topic/topic.hpp"
#include "msg_type.hpp"
#include "options.hpp"
#include "xtypes/dynamic_type_support.hpp"

namespace example {

using zorvane::dcps::domain::DomainParticipantFactory;
using zorvane::infrastructure::DdsResult;
using zorvane::infrastructure::STATUS_MASK_NONE;

DdsResult<Session> open_session(const Options& options) {
  Session session;
  const auto& factory = DomainParticipantFactory::get_instance();
  auto participant =
      factory->create_participant(options.domain, std::nullopt, nullptr, STATUS_MASK_NONE);
  if (!participant) return tl::unexpected(participant.error());
  session.participant = std::move(*participant);
  auto support = msg_type_support(*session.participant);
  if (!support) return tl::unexpected(support.error());
  session.type_support = std::move(*support);
  auto topic = session.participant->create_topic_dynamic(options.topic, session.type_support,
                                                         std::nullopt, nullptr, STATUS_MASK_NONE);
  if (!topic) return tl::unexpected(topic.error());
  session.topic = std::move(*topic);
  return session;
}

DdsResult<void> close_session(Session& session) {
  // A session that is already closed counts as success, so closing twice does no harm.
  if (!session.participant) return {};
  // DDS refuses to delete a participant that still contains entities.
  if (auto emptied = session.participant->delete_contained_entities(); !emptied) return emptied;
  const auto& factory = DomainParticipantFactory::get_instance();
  if (auto deleted = factory->delete_participant(session.participant); !deleted) return deleted;
  // This needs the pointer that the reset on the next line drops.
  session.participant->release_handle();
  session = {};
  return {};
}

int report_failure(const std::string& what, const zorvane::infrastructure::DdsError& error) {
  std::fprintf(stderr, "zorvane_example: %s: %s\n", what.c_str(), error.to_string().c_str());
  return 1;
}

}  // namespace example
