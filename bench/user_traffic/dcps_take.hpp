#pragma once

#include "user_traffic/peer.hpp"

namespace zorvane::dcps::subscription {
class DataReader;
}

namespace user_traffic_bench {

// Takes every unread sample the reader holds, decodes each as an application would, and
// hands its member `counter` (a 32-bit integer) and payload size to `on_sample`.
void take_available(zorvane::dcps::subscription::DataReader& reader, const char* counter,
                    const SampleCallback& on_sample);

}  // namespace user_traffic_bench
