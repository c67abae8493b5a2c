#pragma once

#include <memory>
#include <string_view>

#include "infrastructure/error.hpp"
#include "infrastructure/participant_link.hpp"
#include "infrastructure/qos/entity_qos.hpp"
#include "infrastructure/time.hpp"

namespace zorvane::rtps::entities::participant {
class RtpsParticipant;
}

namespace zorvane::dcps::publication {

class PublisherListener;

// What a publisher and its data writers need of their participant beyond what every child
// gets (`ParticipantLink`: the bridge, the type supports, the topics), declared here so that
// they reach it without including it. The domain participant implements it; the publisher
// finds it behind its participant link.
class WriterParticipant : public virtual infrastructure::ParticipantLink {
 public:
  ~WriterParticipant() override = default;
  // Real time since the epoch.
  virtual infrastructure::DdsResult<infrastructure::Time> get_current_time() const = 0;
  // The writer QoS of a profile of the participant's factory (the empty path: the default one).
  virtual infrastructure::DdsResult<infrastructure::qos::DataWriterQos>
  get_datawriter_qos_from_profile(std::string_view profile_path) const = 0;
  // The RTPS participant its bridge runs; Error "DCPS Bridge is not initialized" without one.
  virtual infrastructure::DdsResult<std::shared_ptr<rtps::entities::participant::RtpsParticipant>>
  get_rtps_participant() const = 0;
  // The participant's listener as it hears its writers' statuses; null without one.
  // AlreadyDeleted once the participant is deleted.
  virtual infrastructure::DdsResult<std::shared_ptr<PublisherListener>> writer_listener() const = 0;
  // Asserts the liveliness of its manual-by-participant writers.
  virtual infrastructure::DdsResult<void> assert_liveliness() const = 0;
};

}  // namespace zorvane::dcps::publication
