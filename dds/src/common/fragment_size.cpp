/*
 * Picks a writer's fragment size: its QoS first, the environment second, the maximum last.
 */
#include "common/fragment_size.hpp"

#include "common/env.hpp"

#include <algorithm>

namespace zorvane::common {

namespace {
constexpr std::int32_t kMaxFragmentSize = 65000;
}

std::uint32_t writer_fragment_size(std::int32_t data_frag_max_size) {
  if (data_frag_max_size > 0) {
    return static_cast<std::uint32_t>(std::min(data_frag_max_size, kMaxFragmentSize));
  }
  auto from_env = env_data_frag_size();
  // The range is checked before the cast, since -1 would become 4294967295 as unsigned.
  if (from_env && *from_env >= 1 && *from_env <= kMaxFragmentSize) {
    return static_cast<std::uint32_t>(*from_env);
  }
  return kMaxFragmentSize;
}

}  // namespace zorvane::common
