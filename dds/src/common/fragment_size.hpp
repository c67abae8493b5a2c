#pragma once

#include <cstdint>

namespace zorvane::common {

// The fragment size of a new RTPS writer from its QoS's `data_frag` `max_size`: 1 to 65000 as
// it is, larger counts as 65000; 0 or less falls back to ZORVANE_DATA_FRAG_SIZE when that
// holds 1 to 65000, else 65000. Reads the variable on each call.
std::uint32_t writer_fragment_size(std::int32_t data_frag_max_size);

}  // namespace zorvane::common
