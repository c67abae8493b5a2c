#pragma once

// The QoS the writer and the reader of the example share.

#include "infrastructure/qos/entity_qos.hpp"
#include "options.hpp"

namespace example {

// Reliable unless the options ask for best effort, and keeping all history: samples of one key
// may come faster than they are acknowledged or taken, and none may replace another.
template <class EndpointQos>
EndpointQos endpoint_qos(const Options& options) {
  namespace qos = zorvane::infrastructure::qos;
  EndpointQos endpoint;
  endpoint.reliability.kind = options.best_effort ? qos::ReliabilityQosPolicyKind::BestEffort
                                                  : qos::ReliabilityQosPolicyKind::Reliable;
  endpoint.history.kind = qos::HistoryQosPolicyKind::keep_all();
  return endpoint;
}

}  // namespace example
