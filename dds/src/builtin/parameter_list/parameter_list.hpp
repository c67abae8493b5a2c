#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "builtin/parameter_list/parameter_value.hpp"
#include "serialize/error.hpp"

namespace zorvane::builtin::parameter_list {

// RTPS parameter lists (PL_CDR_BE, PL_CDR_LE): (id, length, value) triples ended by
// PID_SENTINEL. Writing fails with a `SerializationError`, reading with a
// `DeserializationError`; the texts below are their `text()`. All functions are stateless and
// thread-safe.

inline constexpr std::size_t kMaxWrittenParameters = 10000;
inline constexpr std::size_t kMaxReadParameters = 1000;

// The payload (encapsulation header, parameters in order, sentinel) in the given byte order.
// Each value is padded to a multiple of 4. Fails, returning nothing, with "Too many
// parameters: maximum 10000 allowed", "Buffer size exceeded limit at parameter <i>" (checked
// before each parameter once the output holds more than 10 MiB), "Unsupported parameter value
// type: ..." or "Parameter 0x<ID> exceeds maximum allowed length: <n> bytes". Ids are written
// as given, without checks against the kinds or for duplicates.
serialize::SerializeResult<std::vector<std::uint8_t>> serialize_parameter_list(
    bool big_endian, std::span<const Parameter> parameters);
serialize::SerializeResult<std::vector<std::uint8_t>> serialize_parameters(
    std::vector<Parameter> list, bool little_endian);

// The lists joined: the first list's header and parameters, then every further list's
// parameters (header and sentinel dropped); no sentinel at the end.
std::vector<std::uint8_t> merge_parameter_lists(
    std::span<const std::span<const std::uint8_t>> lists);
// `base` unchanged without `extra`; else both merged and closed by a sentinel in the given
// order. Both must have been encoded in that order.
std::vector<std::uint8_t> append_parameter_list(std::span<const std::uint8_t> base,
                                                std::optional<std::span<const std::uint8_t>> extra,
                                                bool little_endian);

// Reads a list without encapsulation header. Never fails on malformed input: a cut header or
// value ends the list, a value that does not decode is kept as `Unknown` under its id, unknown
// ids become 0xffff, pads are skipped, at most 1000 parameters are kept (pads not counted) and
// reading ends after the sentinel. PID_RECEIVE_BUFFER_SIZE is decoded only when the list's
// first PID_VENDORID is this implementation's; otherwise it is kept as `Unknown`. Borrowing
// values point into `bytes`.
serialize::SerializeResult<std::vector<Parameter>> parse_parameter_list(
    bool big_endian, std::span<const std::uint8_t> bytes);

// Reads a payload with its encapsulation header, in the byte order the header gives (PL_CDR_BE
// or PL_CDR_LE; other ids: big-endian when bytes 0-1 are 02 00), leaving out the trailing
// bytes that header byte 3 announces. Inputs of 1 to 3 bytes are read as a little-endian list
// without header; inputs above 50 MiB fail with "Input data too large: maximum 50MB allowed".
serialize::SerializeResult<std::vector<Parameter>> parse_pl_cdr_payload(
    std::span<const std::uint8_t> bytes);

}  // namespace zorvane::builtin::parameter_list
