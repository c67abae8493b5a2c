#include "types/instance_handle.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "common/siphash.hpp"
#include "types/guid.hpp"

namespace zorvane::types {

InstanceHandle InstanceHandle::from_guid(const Guid& guid) {
  return InstanceHandle{guid.to_c_guid(), true};
}

bool InstanceHandle::is_nil() const {
  // Two word compares: asked on every write.
  std::uint64_t words[2];
  std::memcpy(words, value.data(), sizeof words);
  return !is_defined && (words[0] | words[1]) == 0;
}

std::string debug_string(const InstanceHandle& handle) {
  return fmt::format("InstanceHandle {{ value: [{}], is_defined: {} }}",
                     fmt::join(handle.value, ", "), handle.is_defined);
}

}  // namespace zorvane::types

std::size_t std::hash<zorvane::types::InstanceHandle>::operator()(
    const zorvane::types::InstanceHandle& handle) const noexcept {
  // The defined flag rarely separates handles with equal bytes; equality still checks it.
  return zorvane::common::table_hash(handle.value);
}
