#pragma once

#include <cstdint>
#include <span>

#include "builtin/topic/publication_builtin_topic_data.hpp"
#include "serialize/error.hpp"

namespace zorvane::rtps::logic {

// A remote writer's SEDP announcement from the payload of a DATA of the SEDP publications
// writer. `big_endian` is the DATA's byte order (its E flag clear). The bytes must read as a
// parameter list in that order first; then they are decoded from the default record. The
// reader's error otherwise.
serialize::SerializeResult<zorvane::builtin::topic::PublicationBuiltinTopicData>
decode_publication_data(std::span<const std::uint8_t> bytes, bool big_endian);

}  // namespace zorvane::rtps::logic
