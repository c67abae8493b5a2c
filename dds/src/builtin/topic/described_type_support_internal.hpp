/*
 * Answers a type support's questions about its sample type from the XTypes description of
 * `Record`, so a support built on it writes none of this by hand. The bodies are templates kept
 * apart from the class declaration, and a file must include them to instantiate the class.
 */
#pragma once

// The member definitions of the described type supports; included by the file that
// instantiates them for a record.

#include <string>

#include "builtin/topic/described_type_support.hpp"
#include "xtypes/own_type_traits.hpp"
#include "xtypes/type_object.hpp"

namespace zorvane::builtin::topic {

template <class Record>
const std::type_info& DescribedTypeSupport<Record>::type_id() const {
  return typeid(Record);
}

template <class Record>
infrastructure::DdsResult<std::pair<serialize::SharedBytes, serialize::SharedBytes>>
DescribedTypeSupport<Record>::serialize_key_and_sample(infrastructure::AnyValueRef sample) const {
  // `get` gives null for a sample of another type, which is refused before the defaults see it.
  if (sample.get<Record>() == nullptr) {
    return infrastructure::fail(infrastructure::DdsError::Kind::BadParameter);
  }
  // The qualified name calls the base version; an unqualified call would come back to this
  // override without end.
  return xtypes::TypeSupportDefaults::serialize_key_and_sample(sample);
}

template <class Record>
std::optional<xtypes::TypeIdentifier> DescribedTypeSupport<Record>::type_identifier() const {
  return xtypes::type_identifier<Record>();
}

template <class Record>
std::optional<xtypes::TypeObject> DescribedTypeSupport<Record>::type_object() const {
  return xtypes::build_type_object<Record>();
}

template <class Record>
xtypes::TypeObjectPairs DescribedTypeSupport<Record>::collect_type_objects() const {
  xtypes::TypeObjectPairs list;
  xtypes::collect_type_objects<Record>(list);
  return list;
}

}  // namespace zorvane::builtin::topic
