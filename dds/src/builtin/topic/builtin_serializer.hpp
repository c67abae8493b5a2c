#pragma once

#include "infrastructure/error.hpp"
#include "infrastructure/sql_value.hpp"
#include "serialize/shared_bytes.hpp"

namespace zorvane::builtin::topic {

// The serializer the builtin type supports share: a participant, publication, subscription or
// topic record is written as its parameter list (PL_CDR little-endian), whatever encoding was
// asked for; any other sample gives `BadParameter`.
infrastructure::DdsResult<serialize::SharedBytes> serialize_builtin_sample(
    infrastructure::AnyValueRef sample);

}  // namespace zorvane::builtin::topic
