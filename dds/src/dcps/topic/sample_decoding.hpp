#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "infrastructure/error.hpp"

namespace zorvane::xtypes {
class TypeSupport;
}  // namespace zorvane::xtypes

namespace zorvane::dcps::topic {

// Turning the payload of a received sample into a sample of type T. Defined for the six sample
// types: `ZorvaneData`, `xtypes::DynamicData` and the builtin `ParticipantBuiltinTopicData`,
// `PublicationBuiltinTopicData`, `SubscriptionBuiltinTopicData` and `ParticipantMessageData`.

// The decoding of T when no type support is given: the builtin records through their own type
// supports, `DynamicData` as `DynamicData::from_serialized` (which needs its type and so
// refuses); `ZorvaneData` has none and answers `Error` "ZorvaneDataTypeSupport: Use registered
// TypeSupport". A decoded sample of another type is `Error` "Type downcast failed".
template <class T>
infrastructure::DdsResult<T> from_serialized(std::span<const std::uint8_t> payload);

// No payload: `NoData`. No type support (null): `from_serialized`. Otherwise the type support's
// `deserialize`, whose error is answered as it is; a sample that is not a T is dropped with
// `Error` "Type downcast failed".
template <class T>
infrastructure::DdsResult<T> deserialize_sample(
    std::optional<std::span<const std::uint8_t>> payload,
    const std::shared_ptr<const xtypes::TypeSupport>& type_support);

}  // namespace zorvane::dcps::topic
