/*
 * Supplies the three state lists of a read or take, either from constants shared by all calls or
 * from the caller's masks, which are written into lists reused by each thread.
 */
#include "read_masks.hpp"

namespace zorvane::ffi {

using dcps::subscription::StateList;

namespace {
constexpr std::uint32_t kAny = 0xffff;
const StateList kNotRead{0x2};
const StateList kAnyState{kAny};

// For example 0 gives 0xffff and 0x10002 gives 0x2.
std::uint32_t mask_of(std::uint32_t mask) { return mask == 0 ? kAny : mask & kAny; }
}  // namespace

ReadMasks not_read_masks() { return {kNotRead, kAnyState, kAnyState}; }

ReadMasks any_masks() { return {kAnyState, kAnyState, kAnyState}; }

ReadMasks caller_masks(std::uint32_t sample_states, std::uint32_t view_states,
                       std::uint32_t instance_states) {
  // ReadMasks holds references, so ordinary locals would dangle once this returns. Each list is
  // made with one entry, which the assigns below only overwrite.
  thread_local StateList sample(1), view(1), instance(1);
  sample.assign(1, mask_of(sample_states));
  view.assign(1, mask_of(view_states));
  instance.assign(1, mask_of(instance_states));
  return {sample, view, instance};
}

}  // namespace zorvane::ffi
