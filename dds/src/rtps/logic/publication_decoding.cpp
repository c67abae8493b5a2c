/*
 * Decodes a remote writer's announcement in two passes over the same bytes: a parse kept only for
 * its error, then the decoding that builds the record.
 */
#include "rtps/logic/publication_decoding.hpp"

#include "builtin/parameter_list/parameter_list.hpp"

namespace zorvane::rtps::logic {

serialize::SerializeResult<zorvane::builtin::topic::PublicationBuiltinTopicData>
decode_publication_data(std::span<const std::uint8_t> bytes, bool big_endian) {
  if (auto list = zorvane::builtin::parameter_list::parse_parameter_list(big_endian, bytes);
      !list) {
    return tl::unexpected(std::move(list.error()));
  }
  return zorvane::builtin::topic::PublicationBuiltinTopicData::from_parameter_list(bytes);
}

}  // namespace zorvane::rtps::logic
