#pragma once

namespace zorvane::dcps::domain {

// The application's listener of a participant. Its callbacks arrive with the entities whose
// statuses it hears of (topics, writers, readers); until then it is only stored.
class DomainParticipantListener {
 public:
  virtual ~DomainParticipantListener() = default;
};

}  // namespace zorvane::dcps::domain
