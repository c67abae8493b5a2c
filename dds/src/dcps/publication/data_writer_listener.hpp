#pragma once

namespace zorvane::dcps::publication {

// The application's listener of a data writer. Its callbacks (the writer's statuses) arrive
// with the writer's status events; until then it is only stored.
class DataWriterListener {
 public:
  virtual ~DataWriterListener() = default;
};

}  // namespace zorvane::dcps::publication
