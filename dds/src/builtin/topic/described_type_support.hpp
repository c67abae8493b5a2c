#pragma once

#include <cstdint>
#include <optional>
#include <typeinfo>
#include <utility>

#include "xtypes/type_support_defaults.hpp"

namespace zorvane::builtin::topic {

// What every type support of the system's own sample types answers alike: the sample type is
// `Record`, its identifier and type objects are those of its XTypes description, and the slots
// it leaves take the common defaults, except that `serialize_key_and_sample` refuses a sample
// that is not a `Record` with `BadParameter`. Instantiated next to each support, for the
// records that have one.
template <class Record>
class DescribedTypeSupport : public xtypes::TypeSupportDefaults {
 public:
  const std::type_info& type_id() const override;
  infrastructure::DdsResult<std::pair<serialize::SharedBytes, serialize::SharedBytes>>
  serialize_key_and_sample(infrastructure::AnyValueRef sample) const override;
  std::optional<xtypes::TypeIdentifier> type_identifier() const override;
  std::optional<xtypes::TypeObject> type_object() const override;
  xtypes::TypeObjectPairs collect_type_objects() const override;
};

// A type without a key: the keyless defaults, so every key operation fails with "No key field
// defined for this type" and every instance handle is nil.
template <class Record>
class KeylessTypeSupport : public DescribedTypeSupport<Record> {
 public:
  bool has_key() const override { return false; }
};

}  // namespace zorvane::builtin::topic
