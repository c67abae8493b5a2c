#pragma once

#include <functional>
#include <variant>

#include "builtin/topic/publication_builtin_topic_data.hpp"
#include "builtin/topic/subscription_builtin_topic_data.hpp"
#include "types/guid.hpp"

namespace zorvane::rtps::entities::participant {

// A remote endpoint that endpoint discovery found or lost.
struct WriterDiscovered {
  zorvane::builtin::topic::PublicationBuiltinTopicData data;
};
struct WriterRemoved {
  types::Guid guid;
};
struct ReaderDiscovered {
  zorvane::builtin::topic::SubscriptionBuiltinTopicData data;
};
struct ReaderRemoved {
  types::Guid guid;
};
using DiscoveredEndpointEvent =
    std::variant<WriterDiscovered, WriterRemoved, ReaderDiscovered, ReaderRemoved>;

// Installed by the DCPS layer; called on the discovering thread with each event.
using EndpointDiscoveryCallback = std::function<void(const DiscoveredEndpointEvent&)>;

}  // namespace zorvane::rtps::entities::participant
