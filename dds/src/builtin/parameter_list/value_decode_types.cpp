/*
 * Decodes the parameter values that describe a type: an identifier, a type object or a type
 * information. Each decoder tries its accepted layouts in a fixed order and returns the first that
 * parses. When none fits, the bytes come back as an unknown value rather than an error, so a
 * malformed description does not surface as a failure here.
 */
#include "builtin/parameter_list/value_decode_internal.hpp"

#include "serialize/cdr/encapsulation.hpp"

namespace zorvane::builtin::parameter_list {

namespace {

using K = ParameterValueKind;
using Bytes = std::span<const std::uint8_t>;

// True when the value starts with a 4-byte encapsulation header of a known representation.
bool has_encapsulation_header(Bytes bytes) {
  // A true result also guards the `subspan(4)` calls below, which would be undefined on a span
  // shorter than 4 bytes.
  return serialize::cdr::known_encapsulation(bytes).has_value();
}

}  // namespace

ParameterValue decode_type_identifier_v1(Bytes bytes) {
  if (has_encapsulation_header(bytes)) {
    auto id = xtypes::TypeIdentifier::deserialize(bytes.subspan(4));
    if (id) return ParameterValue::make<K::TypeIdentifierV1>(std::move(id->first));
  }
  // Some peers put a type information here in its plain form.
  auto info = xtypes::TypeInformation::deserialize_plain(bytes);
  if (!info) return ParameterValue::unknown(bytes);
  const auto& [minimal, complete] = info->first;
  // Prefers the minimal identifier and takes the complete one when the minimal kind is `None`.
  // `chosen` refers into `info`, so `info` must stay alive until the value is made.
  const auto& chosen = minimal.typeid_with_size.type_id.kind() == xtypes::TypeIdentifier::Kind::None
                           ? complete.typeid_with_size.type_id
                           : minimal.typeid_with_size.type_id;
  return ParameterValue::make<K::TypeIdentifierV1>(chosen);
}

ParameterValue decode_type_object(Bytes bytes) {
  auto object = has_encapsulation_header(bytes) ? xtypes::TypeObject::deserialize(bytes.subspan(4))
                                                : xtypes::TypeObject::deserialize(bytes);
  // The first bytes of a bare type object can happen to look like a header. If decoding past them
  // failed, the whole value is tried again before the older `TypeObjectV1` layout.
  if (!object && has_encapsulation_header(bytes)) object = xtypes::TypeObject::deserialize(bytes);
  if (object) return ParameterValue::make<K::TypeObject>(std::move(object->first));
  auto legacy = xtypes::TypeObjectV1::parse(bytes);
  if (legacy) return ParameterValue::make<K::TypeObjectV1>(std::move(legacy->first));
  return ParameterValue::unknown(bytes);
}

ParameterValue decode_type_information(Bytes bytes) {
  // `encode` writes this XCDR2 form, so a value accepted in the plain form below is written back
  // in a different layout.
  auto info = xtypes::TypeInformation::deserialize_xcdr2(bytes);
  if (info) return ParameterValue::make<K::TypeInformation>(std::move(*info));
  auto plain = xtypes::TypeInformation::deserialize_plain(bytes);
  if (plain) return ParameterValue::make<K::TypeInformation>(std::move(plain->first));
  return ParameterValue::unknown(bytes);
}

}  // namespace zorvane::builtin::parameter_list
