#pragma once

// The state masks of the C reads and takes as the reader's serialized core takes them.

#include <cstdint>

#include "dcps/subscription/sample_info.hpp"

namespace zorvane::ffi {

struct ReadMasks {
  const dcps::subscription::StateList& sample_states;
  const dcps::subscription::StateList& view_states;
  const dcps::subscription::StateList& instance_states;
};

// NOT_READ samples of any view and instance state: what the forms without masks take one at a
// time.
ReadMasks not_read_masks();
// Every state: what the batches without masks take.
ReadMasks any_masks();
// The caller's masks, 0 meaning any and the rest cut to 16 bits. Held in lists of the calling
// thread, valid until its next call, so a read allocates nothing for them.
ReadMasks caller_masks(std::uint32_t sample_states, std::uint32_t view_states,
                       std::uint32_t instance_states);

}  // namespace zorvane::ffi
