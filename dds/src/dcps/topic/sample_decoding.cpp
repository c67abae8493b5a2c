/*
 * Decodes a received payload into a sample whose type is fixed at compile time, although the type
 * support that does the work is chosen at run time. `deserialize_sample` is the entry: it uses the
 * given support, or falls back to `from_serialized` when there is none. Supports answer a
 * type-erased box, so `downcast` checks that the box holds a T before moving the value out.
 * Dynamic samples have a shorter road that skips the box.
 */
#include "dcps/topic/sample_decoding.hpp"

#include <type_traits>
#include <typeinfo>

#include "builtin/topic/participant_builtin_topic_data.hpp"
#include "builtin/topic/participant_message_data.hpp"
#include "builtin/topic/participant_message_data_type_support.hpp"
#include "builtin/topic/participant_type_support.hpp"
#include "builtin/topic/publication_builtin_topic_data.hpp"
#include "builtin/topic/publication_type_support.hpp"
#include "builtin/topic/subscription_builtin_topic_data.hpp"
#include "builtin/topic/subscription_type_support.hpp"
#include "dcps/topic/zorvane_data.hpp"
#include "dcps/topic/zorvane_data_type_support.hpp"
#include "xtypes/dynamic_data.hpp"
#include "xtypes/dynamic_type_support.hpp"

namespace zorvane::dcps::topic {

namespace builtin = zorvane::builtin::topic;
using infrastructure::DdsError;
using infrastructure::DdsResult;
using Bytes = std::span<const std::uint8_t>;

namespace {

// Takes the result by value because it empties the box: the sample is moved out, and the box is
// freed on return. A decoding error is passed on before the type is looked at.
template <class T>
DdsResult<T> downcast(DdsResult<xtypes::BoxedSample> decoded) {
  if (!decoded) return tl::unexpected(std::move(decoded.error()));
  T* sample = decoded->get_mut<T>();
  if (sample == nullptr) return infrastructure::fail_with("Type downcast failed");
  return std::move(*sample);
}

// The type support each builtin record decodes itself with.
template <class T>
using OwnSupport =
    std::conditional_t<std::is_same_v<T, builtin::ParticipantBuiltinTopicData>,
                       builtin::ParticipantBuiltinTopicDataTypeSupport,
                       std::conditional_t<std::is_same_v<T, builtin::ParticipantMessageData>,
                                          builtin::ParticipantMessageDataTypeSupport,
                                          builtin::EndpointTypeSupport<T>>>;

}  // namespace

template <class T>
DdsResult<T> from_serialized(Bytes payload) {
  if constexpr (std::is_same_v<T, ZorvaneData>) {
    return use_registered_type_support();
  } else if constexpr (std::is_same_v<T, xtypes::DynamicData>) {
    return xtypes::DynamicData::from_serialized(payload);
  } else {
    // One support per T, built on the first call and shared by later ones; the language makes that
    // first construction safe when several threads arrive together.
    static const OwnSupport<T> support;
    return downcast<T>(support.deserialize(payload, nullptr));
  }
}

template <class T>
DdsResult<T> deserialize_sample(std::optional<Bytes> payload,
                                const std::shared_ptr<const xtypes::TypeSupport>& type_support) {
  // Only an absent payload ends here. One that is present with zero bytes goes on to the decoder,
  // which decides whether it is valid.
  if (!payload) return infrastructure::fail(DdsError::Kind::NoData);
  if (!type_support) return from_serialized<T>(*payload);
  if constexpr (std::is_same_v<T, xtypes::DynamicData>) {
    // The common support of dynamic samples answers the sample itself, without a box.
    const xtypes::TypeSupport& support = *type_support;
    // Compares the exact dynamic type, so the cast below is sound, and a class derived from
    // `DynamicTypeSupport` takes the boxed road with its own `deserialize`.
    if (typeid(support) == typeid(xtypes::DynamicTypeSupport)) {
      return static_cast<const xtypes::DynamicTypeSupport&>(support).deserialize_data(*payload);
    }
  }
  // T must match what the support boxes: a `RawTypeSupport` boxes a `ZorvaneData`, so T =
  // `ZorvaneData` succeeds, while T = `DynamicData` with the same support fails in `downcast`.
  return downcast<T>(type_support->deserialize(*payload, nullptr));
}

// The template bodies are visible only in this source file, so each sample type needs its
// instantiation below; calling with a type not listed compiles against the header but fails to
// link.
#define ZORVANE_SAMPLE_DECODING(T)                                  \
  template DdsResult<T> from_serialized<T>(Bytes);                  \
  template DdsResult<T> deserialize_sample<T>(std::optional<Bytes>, \
                                              const std::shared_ptr<const xtypes::TypeSupport>&);

ZORVANE_SAMPLE_DECODING(ZorvaneData)
ZORVANE_SAMPLE_DECODING(xtypes::DynamicData)
ZORVANE_SAMPLE_DECODING(builtin::ParticipantBuiltinTopicData)
ZORVANE_SAMPLE_DECODING(builtin::PublicationBuiltinTopicData)
ZORVANE_SAMPLE_DECODING(builtin::SubscriptionBuiltinTopicData)
ZORVANE_SAMPLE_DECODING(builtin::ParticipantMessageData)

#undef ZORVANE_SAMPLE_DECODING

}  // namespace zorvane::dcps::topic
