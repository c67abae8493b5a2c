/*
 * Takes a GUID out of an instance handle, prints it and hashes it.
 */
#include "types/guid.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "common/siphash.hpp"
#include "types/instance_handle.hpp"

namespace zorvane::types {

Guid Guid::from_instance_handle(const InstanceHandle& handle) {
  Guid guid;
  const auto& v = handle.value;
  // Mirrors `to_c_guid`: bytes 0 to 11 are the prefix, 12 to 14 the key and 15 the kind, so a
  // handle made from a GUID converts back to the same GUID.
  std::copy_n(v.begin(), 12, guid.prefix.begin());
  std::copy_n(v.begin() + 12, 3, guid.entity_id.entity_key.begin());
  guid.entity_id.entity_kind.value = v[15];
  return guid;
}

std::string debug_string(const Guid& guid) {
  return fmt::format("Guid {{ prefix: {}, entity_id: {} }}", debug_string(guid.prefix),
                     debug_string(guid.entity_id));
}

}  // namespace zorvane::types

std::size_t std::hash<zorvane::types::Guid>::operator()(
    const zorvane::types::Guid& guid) const noexcept {
  return zorvane::common::table_hash(guid.to_c_guid());
}
