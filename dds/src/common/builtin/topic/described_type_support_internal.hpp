/*
 * Answers type questions from Record and its XTypes description, and builds serialize_into on the
 * serialize of the concrete support. The keyless layer refuses key operations with one shared
 * error; only serialize_key_and_sample looks at its argument first.
 */
#pragma once

// The member definitions of the described and keyless type supports; included by the file
// that instantiates them for a record.

#include <string>

#include "common/builtin/topic/described_type_support.hpp"
#include "xtypes/own_type_traits.hpp"
#include "xtypes/type_object.hpp"

namespace zorvane::common::builtin::topic {

template <class Record>
const std::type_info& DescribedTypeSupport<Record>::type_id() const {
  // The type_info object lives until the program ends, so a reference can be returned.
  return typeid(Record);
}

template <class Record>
dcps::infrastructure::DdsResult<void> DescribedTypeSupport<Record>::serialize_into(
    dcps::infrastructure::AnyValueRef sample, std::vector<std::uint8_t>& out,
    Request request) const {
  // Encoding finishes before the buffer is touched, so on failure out keeps its old content.
  auto bytes = this->serialize(sample, request);
  if (!bytes) return tl::unexpected(std::move(bytes.error()));
  // Copies the encoded bytes and reuses the vector's storage where it suffices: with capacity 256,
  // a 40-byte result leaves size 40 and allocates nothing.
  out.assign(bytes->begin(), bytes->end());
  return {};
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
  // The qualification matters: inside this member the bare name would find the member itself, not
  // the free template that fills the list.
  xtypes::collect_type_objects<Record>(list);
  return list;
}

namespace keyless_detail {
// Keeps the error text in one place. The returned value carries only the error, so it converts to
// results of different types, such as bytes, samples or pairs.
inline tl::unexpected<dcps::infrastructure::DdsError> no_key() {
  return dcps::infrastructure::fail_with("No key field defined for this type");
}
}  // namespace keyless_detail

template <class Record>
dcps::infrastructure::DdsResult<serialize::SharedBytes> KeylessTypeSupport<Record>::serialize_key(
    dcps::infrastructure::AnyValueRef) const {
  return keyless_detail::no_key();
}

template <class Record>
dcps::infrastructure::DdsResult<xtypes::BoxedSample> KeylessTypeSupport<Record>::deserialize_key(
    Bytes) const {
  return keyless_detail::no_key();
}

template <class Record>
dcps::infrastructure::DdsResult<xtypes::BoxedSample>
KeylessTypeSupport<Record>::deserialize_key_payload(Bytes) const {
  return keyless_detail::no_key();
}

template <class Record>
dcps::infrastructure::DdsResult<serialize::SharedBytes>
KeylessTypeSupport<Record>::serialize_key_payload(dcps::infrastructure::AnyValueRef,
                                                  const xtypes::RepresentationRequest&) const {
  return keyless_detail::no_key();
}

template <class Record>
dcps::infrastructure::DdsResult<std::pair<serialize::SharedBytes, serialize::SharedBytes>>
KeylessTypeSupport<Record>::serialize_key_and_sample(
    dcps::infrastructure::AnyValueRef sample) const {
  // Tested first so that a sample of another type is reported as a bad argument and not as a
  // missing key.
  if (sample.get<Record>() == nullptr) {
    return dcps::infrastructure::fail(dcps::infrastructure::DdsError::Kind::BadParameter);
  }
  return keyless_detail::no_key();
}

}  // namespace zorvane::common::builtin::topic
