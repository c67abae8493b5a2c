#pragma once

#include <memory>
#include <string_view>

#include "infrastructure/error.hpp"
#include "infrastructure/participant_link.hpp"
#include "infrastructure/qos/entity_qos.hpp"

namespace zorvane::dcps::topic {
class ContentFilteredTopic;
}

namespace zorvane::dcps::subscription {

class SubscriberListener;

// What subscribers and their data readers need of their participant beyond what every child
// gets (`ParticipantLink`: the bridge, the type supports, the topics). Declared here, below the
// participant; the participant implements it and its children find it behind their participant
// link.
class ReaderParticipant : public virtual infrastructure::ParticipantLink {
 public:
  ~ReaderParticipant() override = default;

  // The reader QoS of the named profile of the participant's factory (the empty path: the
  // default profile); its lookup failure as it is.
  virtual infrastructure::DdsResult<infrastructure::qos::DataReaderQos> datareader_qos_from_profile(
      std::string_view profile_path) const = 0;
  // The participant's listener as it hears its readers' statuses; null without one.
  // AlreadyDeleted once the participant is deleted.
  virtual infrastructure::DdsResult<std::shared_ptr<SubscriberListener>> reader_listener()
      const = 0;
  // The participant's own content-filtered topic with the GUID of `topic`; BadParameter when it
  // has none.
  virtual infrastructure::DdsResult<std::shared_ptr<topic::ContentFilteredTopic>>
  lookup_content_filtered_topic_by_guid(const topic::ContentFilteredTopic& topic) const = 0;
};

}  // namespace zorvane::dcps::subscription
