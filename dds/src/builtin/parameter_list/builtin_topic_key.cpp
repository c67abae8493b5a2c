/*
 * Packs the twelve prefix bytes of a GUID into a three-word key and formats such a key for
 * diagnostics.
 */
#include "builtin/parameter_list/builtin_topic_key.hpp"

#include <fmt/format.h>

namespace zorvane::builtin::parameter_list {

BuiltinTopicKey BuiltinTopicKey::from_guid(const types::Guid& guid) {
  BuiltinTopicKey key;
  for (std::size_t word = 0; word < 3; ++word) {
    std::uint32_t v = 0;
    // Shifting makes the result independent of host byte order: 01 02 03 04 gives 0x01020304.
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | guid.prefix[word * 4 + i];
    key.value[word] = v;
  }
  return key;
}

std::string debug_string(const BuiltinTopicKey& key) {
  return fmt::format("BuiltinTopicKey {{ value: [{}, {}, {}] }}", key.value[0], key.value[1],
                     key.value[2]);
}

}  // namespace zorvane::builtin::parameter_list
