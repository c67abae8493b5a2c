#pragma once

namespace zorvane::dcps::subscription {

// The application's listener of a subscriber. Its callbacks (the readers' statuses) arrive
// with the data readers; until then it is only stored.
class SubscriberListener {
 public:
  virtual ~SubscriberListener() = default;
};

}  // namespace zorvane::dcps::subscription
