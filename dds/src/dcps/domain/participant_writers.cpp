// What the participant does for its publishers' data writers: the writer QoS of profiles, its
// listener as theirs hears statuses, and the assertion of the participant's liveliness for its
// manual-by-participant writers.

#include "dcps/domain/domain_participant.hpp"
#include "dcps/domain/domain_participant_factory.hpp"
#include "dcps/domain/domain_participant_listener.hpp"
#include "dcps/publication/data_writer.hpp"
#include "dcps/publication/publisher.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/logic/wlp_logic.hpp"

namespace zorvane::dcps::domain {

using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::fail;
using infrastructure::fail_with;

DdsResult<infrastructure::qos::DataWriterQos> DomainParticipant::get_datawriter_qos_from_profile(
    std::string_view profile_path) const {
  return profile_factory()->get_datawriter_qos_from_profile(profile_path);
}

DdsResult<std::shared_ptr<publication::PublisherListener>> DomainParticipant::writer_listener()
    const {
  // Asked on every status event of the participant's writers: the slot is read in place.
  if (auto alive = check_deleted(); !alive) return tl::unexpected(alive.error());
  return std::shared_ptr<publication::PublisherListener>(listener_.listener());
}

DdsResult<void> DomainParticipant::assert_liveliness() const {
  if (auto alive = check_deleted(); !alive) return alive;
  if (!is_enabled()) return fail(DdsError::Kind::NotEnabled);
  bool manual = false;
  for (const auto& publisher : live_publishers()) {
    auto writers = publisher->get_all_datawriters();
    if (!writers) return tl::unexpected(writers.error());
    for (const auto& writer : *writers) {
      auto qos = writer->qos_arc();
      if (!qos) return tl::unexpected(qos.error());
      if ((*qos)->liveliness.kind ==
          infrastructure::qos::LivelinessQosPolicyKind::ManualByParticipant) {
        manual = true;
        break;
      }
    }
    if (manual) break;
  }
  if (!manual) return {};
  auto participant = get_rtps_participant();
  if (!participant) return tl::unexpected(participant.error());
  auto wlp = std::dynamic_pointer_cast<rtps::logic::WlpLogic>((*participant)->wlp_logic());
  if (!wlp || !wlp->assert_participant_liveliness()) {
    return fail_with("Failed to assert participant liveliness");
  }
  return {};
}

}  // namespace zorvane::dcps::domain
