#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "builtin/parameter_list/parameter_reader_internal.hpp"
#include "builtin/parameter_list/parameter_value.hpp"

namespace zorvane::builtin::parameter_list {

// Decoders of the value forms that hold texts and lists; see `decode_parameter_value`.
std::string decode_name_text(std::span<const std::uint8_t> bytes, bool big_endian);
serialize::SerializeResult<std::vector<std::string>> read_string_sequence(ParameterReader& r);
serialize::SerializeResult<ByteView> decode_octet_sequence(std::span<const std::uint8_t> bytes,
                                                           bool big_endian, std::string_view field);
serialize::SerializeResult<PropertyList> decode_property_list(std::span<const std::uint8_t> bytes,
                                                              bool big_endian);
serialize::SerializeResult<ContentFilterProperty> decode_content_filter_property(
    std::span<const std::uint8_t> bytes, bool big_endian);

// The fallback chains of the type description ids; each ends in `Unknown` rather than failing.
ParameterValue decode_type_identifier_v1(std::span<const std::uint8_t> bytes);
ParameterValue decode_type_object(std::span<const std::uint8_t> bytes);
ParameterValue decode_type_information(std::span<const std::uint8_t> bytes);

}  // namespace zorvane::builtin::parameter_list
