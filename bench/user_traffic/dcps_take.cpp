#include "user_traffic/dcps_take.hpp"

namespace user_traffic_bench {

void take_available(zorvane::dcps::subscription::DataReader& /*reader*/,
                    const SampleCallback& /*on_sample*/) {}

}  // namespace user_traffic_bench
