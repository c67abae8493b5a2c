// Serialized samples read as dynamic data: decoded whole into a data handle, or one field read
// straight out of them. A field read decodes with the dynamic type its type-object handle made
// on first use and keeps; nothing else outlives the call, so any thread may read with any type
// object at once.

#include <span>

#include "cells.hpp"
#include "dcps/domain/domain_participant.hpp"
#include "dynamic_cells.hpp"
#include "dynamic_path.hpp"
#include "dynamic_reads.hpp"
#include "entry.hpp"
#include "type_object.hpp"
#include "xtypes/dynamic_serialization.hpp"

using namespace zorvane::ffi;
using zorvane::xtypes::DynamicData;
using zorvane::xtypes::DynamicValue;

namespace {

// The sample's arguments and `outputs` checked, the sample decoded against the handle's type
// object (its dependencies resolving what it refers to), the path's value given to `body`: 202
// when no type support can be made of the object, 204 when the bytes do not decode, 200 when
// the path reaches nothing.
template <class Body>
std::int32_t on_sample_field(const std::uint8_t* bytes, std::size_t len,
                             const ZorvaneTypeObject* type_obj, const char* field_name,
                             std::initializer_list<Required> outputs, Body&& body) {
  return entry([&]() -> std::int32_t {
    if (auto code = check_required(
            {{bytes, "bytes"}, {type_obj, "type_obj"}, {field_name, "field_name"}})) {
      return code;
    }
    if (auto code = check_required(outputs)) return code;
    const auto path = text_in(field_name);
    const auto* cell = open<TypeObjectCell>(type_obj);
    if (!path || cell == nullptr) return ZorvaneBadParameter;
    // A decode needs the type alone, not a whole type support, and the handle keeps it.
    const auto& type = cell->value.decoding_type();
    if (!type) return ZorvaneWrongTypeObjectKind;
    // Only the member the path starts in is kept; without such a member the whole sample is
    // decoded, and the path then answers as it does there.
    const std::span<const std::uint8_t> sample(bytes, len);
    const auto* structure = (*type)->struct_descriptor();
    const auto* first =
        structure ? structure->find_member_by_name(first_member_name(*path)) : nullptr;
    const auto data = first ? zorvane::xtypes::deserialize_dynamic_member(sample, *type, *first)
                            : zorvane::xtypes::deserialize_dynamic_data(sample, *type);
    if (!data) return ZorvaneUndecodableSample;
    std::optional<DynamicValue> scratch;
    // The text was checked above: the walk answers a value or null.
    const DynamicValue* value =
        resolve_member_path(*data, first, field_name, scratch).value_or(nullptr);
    if (value == nullptr) return ZorvaneNotFound;
    return body(*value);
  });
}

}  // namespace

extern "C" {

std::int32_t zorvane_dynamic_data_from_sample(const ZorvaneDomainParticipant* participant,
                                              const std::uint8_t* bytes, std::size_t len,
                                              const ZorvaneTypeObject* type_obj,
                                              ZorvaneDynamicData** out) {
  return entry([&]() -> std::int32_t {
    if (auto code = check_required({{participant, "participant"},
                                    {bytes, "bytes"},
                                    {type_obj, "type_obj"},
                                    {out, "out"}})) {
      return code;
    }
    const auto* participant_cell = open<ParticipantCell>(participant);
    const auto* cell = open<TypeObjectCell>(type_obj);
    if (participant_cell == nullptr || cell == nullptr) return ZorvaneBadParameter;
    // The participant's registry resolves what the type refers to; the handle's own
    // dependencies are not consulted.
    const auto support =
        participant_cell->value->create_dynamic_type_support(cell->value.type_object);
    if (!support) return error_to_return_code(support.error());
    auto data = support->deserialize_data(std::span<const std::uint8_t>(bytes, len));
    if (!data) return ZorvaneUndecodableSample;
    *out = make_handle<ZorvaneDynamicData, DynamicDataCell>(std::move(*data));
    return ZorvaneOk;
  });
}

std::int32_t zorvane_dynamic_sample_get_string(const std::uint8_t* bytes, std::size_t len,
                                               const ZorvaneTypeObject* type_obj,
                                               const char* field_name, char* out_buf,
                                               std::size_t buf_len, std::size_t* out_len) {
  return on_sample_field(
      bytes, len, type_obj, field_name, {{out_buf, "out_buf"}, {out_len, "out_len"}},
      [&](const DynamicValue& v) { return string_out(v, out_buf, buf_len, out_len); });
}

#define ZORVANE_DYNAMIC_SAMPLE_GET(suffix, type, conversion)                                       \
  std::int32_t zorvane_dynamic_sample_get_##suffix(const std::uint8_t* bytes, std::size_t len,     \
                                                   const ZorvaneTypeObject* type_obj,              \
                                                   const char* field_name, type* out) {            \
    return on_sample_field(bytes, len, type_obj, field_name, {{out, "out"}},                       \
                           [&](const DynamicValue& v) { return converted_out(conversion, out); }); \
  }
ZORVANE_DYNAMIC_READS(ZORVANE_DYNAMIC_SAMPLE_GET)
#undef ZORVANE_DYNAMIC_SAMPLE_GET

// The same function under the byte name.
std::int32_t zorvane_dynamic_sample_get_byte(const std::uint8_t* bytes, std::size_t len,
                                             const ZorvaneTypeObject* type_obj,
                                             const char* field_name, std::uint8_t* out) {
  return zorvane_dynamic_sample_get_u8(bytes, len, type_obj, field_name, out);
}

}  // extern "C"
