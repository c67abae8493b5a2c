#pragma once

// The cells of the builtin topic data records that discovery hands to C: owned copies of the
// runtime records, released by their destroy calls (or, for the endpoint-discovery callback,
// by the library when the call returns).

#include "builtin/topic/participant_builtin_topic_data.hpp"
#include "builtin/topic/publication_builtin_topic_data.hpp"
#include "builtin/topic/subscription_builtin_topic_data.hpp"
#include "handles.hpp"
#include "zorvane/zorvane.h"

namespace zorvane::ffi {

using ParticipantDataCell =
    Cell<HandleKind::ParticipantData, zorvane::builtin::topic::ParticipantBuiltinTopicData>;
using PublicationDataCell =
    Cell<HandleKind::PublicationData, zorvane::builtin::topic::PublicationBuiltinTopicData>;
using SubscriptionDataCell =
    Cell<HandleKind::SubscriptionData, zorvane::builtin::topic::SubscriptionBuiltinTopicData>;

}  // namespace zorvane::ffi
