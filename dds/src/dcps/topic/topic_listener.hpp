#pragma once

#include "infrastructure/status.hpp"

namespace zorvane::dcps::topic {

class Topic;

// The application's listener of a topic. Called through the guarded invocation, on the thread
// that delivered the event, with no lock of the topic held: it may call back into the topic.
class TopicListener {
 public:
  virtual ~TopicListener() = default;
  virtual void on_inconsistent_topic(Topic& /*topic*/,
                                     const infrastructure::InconsistentTopicStatus& /*status*/) {}
};

}  // namespace zorvane::dcps::topic
