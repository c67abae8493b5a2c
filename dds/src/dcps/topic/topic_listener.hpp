#pragma once

namespace zorvane::dcps::topic {

// The application's listener of a topic. Its callbacks (the inconsistent-topic status) arrive
// with the topic operations that raise them; until then it is only stored.
class TopicListener {
 public:
  virtual ~TopicListener() = default;
};

}  // namespace zorvane::dcps::topic
