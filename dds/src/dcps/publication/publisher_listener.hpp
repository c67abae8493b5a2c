#pragma once

namespace zorvane::dcps::publication {

// The application's listener of a publisher. Its callbacks (the writers' statuses) arrive with
// the data writers; until then it is only stored.
class PublisherListener {
 public:
  virtual ~PublisherListener() = default;
};

}  // namespace zorvane::dcps::publication
