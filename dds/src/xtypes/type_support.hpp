#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "infrastructure/error.hpp"
#include "infrastructure/sql_value.hpp"
#include "serialize/cdr/extensibility_kind.hpp"
#include "serialize/shared_bytes.hpp"
#include "types/instance_handle.hpp"
#include "xtypes/boxed_sample.hpp"
#include "xtypes/own_types.hpp"

namespace zorvane::xtypes {
class TypeIdentifier;
struct TypeObject;
}  // namespace zorvane::xtypes

namespace zorvane::xtypes {

// The encoding a caller asks of a type support's encoders, two octets.
struct RepresentationRequest {
  static constexpr std::uint8_t kXcdr1 = 2;
  static constexpr std::uint8_t kXcdr2Plain = 0;
  static constexpr std::uint8_t kXcdr2Delimited = 1;
  // 2: XCDR1; 0: XCDR2 without delimiters; 1: XCDR2 with delimiters.
  std::uint8_t representation = kXcdr1;
  // 0 final, 1 appendable, 2 mutable; only read with an XCDR2 request.
  std::uint8_t extensibility = 0;

  friend bool operator==(const RepresentationRequest&, const RepresentationRequest&) = default;
};

// The per-type operations of every sample type a topic can carry (the C API's raw samples,
// dynamic data, the builtin records). Samples travel type-erased: an operation taking one first
// checks its runtime type against `type_id`. The slot order is part of the interface and every
// implementation keeps it. Implementations hold no mutable state visible to callers and serve
// any number of threads at once; they are shared through `std::shared_ptr<const TypeSupport>`.
// `TypeSupportDefaults` holds the common answers of the slots a type may leave (4 to 10, 13).
class TypeSupport {
 public:
  using Bytes = std::span<const std::uint8_t>;
  using Request = const RepresentationRequest*;  // optional: null means none

  virtual ~TypeSupport() = default;

  // 0: the runtime type of the samples this support serves.
  virtual const std::type_info& type_id() const = 0;
  // 1: the type name.
  virtual std::string_view type_name() const = 0;
  // 2: the payload, beginning with its 4-octet encapsulation header.
  virtual infrastructure::DdsResult<serialize::SharedBytes> serialize(
      infrastructure::AnyValueRef sample, Request request) const = 0;
  // 3: a new sample from a payload that includes its encapsulation header.
  virtual infrastructure::DdsResult<BoxedSample> deserialize(Bytes data, Request request) const = 0;
  // 4: as 3, over segments that together hold one payload.
  virtual infrastructure::DdsResult<BoxedSample> deserialize_segments(
      std::span<const Bytes> segments, Request request) const = 0;
  // 5: as 2, into the caller's buffer: its previous content is discarded, its capacity reused.
  virtual infrastructure::DdsResult<void> serialize_into(infrastructure::AnyValueRef sample,
                                                         std::vector<std::uint8_t>& out,
                                                         Request request) const = 0;
  // 6: the serialized key, without encapsulation header.
  virtual infrastructure::DdsResult<serialize::SharedBytes> serialize_key(
      infrastructure::AnyValueRef sample) const = 0;
  // 7: a new sample carrying the key that 6 produced.
  virtual infrastructure::DdsResult<BoxedSample> deserialize_key(Bytes key) const = 0;
  // 8: a new sample carrying the key of a key-only payload (with its encapsulation header).
  virtual infrastructure::DdsResult<BoxedSample> deserialize_key_payload(Bytes payload) const = 0;
  // 9: the key-only payload, encapsulation header included.
  virtual infrastructure::DdsResult<serialize::SharedBytes> serialize_key_payload(
      infrastructure::AnyValueRef sample, const RepresentationRequest& request) const = 0;
  // 10: the sample's instance handle; never fails: the nil handle stands for none.
  virtual types::InstanceHandle instance_handle(infrastructure::AnyValueRef sample) const = 0;
  // 11
  virtual bool has_key() const = 0;
  // 12
  virtual serialize::cdr::ExtensibilityKind extensibility() const = 0;
  // 13: (key as 6, payload as 2 without request).
  virtual infrastructure::DdsResult<std::pair<serialize::SharedBytes, serialize::SharedBytes>>
  serialize_key_and_sample(infrastructure::AnyValueRef sample) const = 0;
  // 14: answers 0 in every implementation; nothing calls it.
  virtual std::uint32_t reserved_zero() const { return 0; }
  // 15
  virtual std::optional<xtypes::TypeIdentifier> type_identifier() const = 0;
  // 16: the complete type object.
  virtual std::optional<xtypes::TypeObject> type_object() const = 0;
  // 17: the type's own pair first, then those of the types it depends on.
  virtual xtypes::TypeObjectPairs collect_type_objects() const = 0;
};

}  // namespace zorvane::xtypes
