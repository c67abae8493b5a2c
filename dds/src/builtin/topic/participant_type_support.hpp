#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "builtin/topic/described_type_support.hpp"
#include "builtin/topic/participant_builtin_topic_data.hpp"

namespace zorvane::builtin::topic {

// The type support of `ParticipantBuiltinTopicData` (type name "ParticipantBuiltinTopicData").
// The type has no key: every key operation fails with "No key field defined for this type" and
// every instance handle is nil. Samples are written as parameter lists (any of the four builtin
// records is accepted); payloads are read as parameter lists or as XCDR1 and XCDR2 forms, of
// which only the user data (member 0x002c) counts. Holds no state; serves any number of
// threads.
class ParticipantBuiltinTopicDataTypeSupport final
    : public KeylessTypeSupport<ParticipantBuiltinTopicData> {
 public:
  std::string_view type_name() const override;
  infrastructure::DdsResult<serialize::SharedBytes> serialize(infrastructure::AnyValueRef sample,
                                                              Request request) const override;
  infrastructure::DdsResult<xtypes::BoxedSample> deserialize(Bytes data,
                                                             Request request) const override;
  infrastructure::DdsResult<xtypes::BoxedSample> deserialize_segments(
      std::span<const Bytes> segments, Request request) const override;
  serialize::cdr::ExtensibilityKind extensibility() const override {
    return serialize::cdr::ExtensibilityKind::Mutable;
  }
};

extern template class DescribedTypeSupport<ParticipantBuiltinTopicData>;
extern template class KeylessTypeSupport<ParticipantBuiltinTopicData>;

}  // namespace zorvane::builtin::topic
