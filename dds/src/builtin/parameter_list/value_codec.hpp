#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "builtin/parameter_list/parameter_value.hpp"
#include "serialize/error.hpp"

namespace zorvane::builtin::parameter_list {

// Appends the value bytes of `value` (without padding) in the list's byte order. Fails only
// for the kinds that a list may not carry, `ContentFilter` and `WriterGroupInfo`, with a
// `SerializationError` "Unsupported parameter value type: " and the value's diagnostic form;
// nothing is appended then.
serialize::SerializeResult<void> encode_parameter_value(const ParameterValue& value,
                                                        bool big_endian,
                                                        std::vector<std::uint8_t>& out);

// Decodes the value bytes of a parameter by its id. Ids without a decoder give `Unknown`
// holding the bytes; a value that does not decode fails with a `DeserializationError` and its
// text. Values of the borrowing
// kinds point into `bytes`. Longer values than a kind needs are read from their first bytes.
serialize::SerializeResult<ParameterValue> decode_parameter_value(
    bool big_endian, std::uint16_t pid, std::span<const std::uint8_t> bytes);

}  // namespace zorvane::builtin::parameter_list
