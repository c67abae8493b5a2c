#include "common/builtin/topic/publication_builtin_topic_data.hpp"
#include "common/builtin/topic/subscription_builtin_topic_data.hpp"
#include "rtps/logic/sedp_logic.hpp"

namespace zorvane::rtps::logic {

RtpsResult<void> SedpLogic::match_local_writer(
    const std::shared_ptr<entities::writer::RtpsWriter>&,
    common::builtin::topic::SubscriptionBuiltinTopicData) {
  // Filled by SEDP matching.
  return {};
}

RtpsResult<void> SedpLogic::match_local_reader(
    const std::shared_ptr<entities::reader::RtpsReader>&,
    common::builtin::topic::PublicationBuiltinTopicData) {
  // Filled by SEDP matching.
  return {};
}

}  // namespace zorvane::rtps::logic
