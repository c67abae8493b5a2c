// The field access of each reader sample type, for query conditions and ORDER BY.

#include "dcps/subscription/queried_sample.hpp"

#include <type_traits>

#include "builtin/topic/participant_builtin_topic_data.hpp"
#include "builtin/topic/participant_message_data.hpp"
#include "builtin/topic/publication_builtin_topic_data.hpp"
#include "builtin/topic/subscription_builtin_topic_data.hpp"
#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/query_condition.hpp"
#include "dcps/topic/zorvane_data.hpp"
#include "xtypes/dynamic_data.hpp"
#include "xtypes/dynamic_type_support.hpp"

namespace zorvane::dcps::subscription {

using infrastructure::AnyValueRef;
using infrastructure::DdsResult;
using topic::sql::FieldAccess;

namespace {

// A builtin record: its own static field access.
template <class Record>
class QueriedRecord final : public QueriedSample {
 public:
  // The record is held by value, and both `fields` and `value` refer to it, so what they return
  // must not outlive this object.
  explicit QueriedRecord(Record value) : value_(std::move(value)) {}
  FieldAccess fields() const override { return topic::sql::record_field_access(value_); }

  AnyValueRef value() const override { return AnyValueRef(value_); }

 private:
  Record value_;
};

// The C API's sample: the fields its descriptors name, read out of its bytes.
class QueriedZorvaneData final : public QueriedSample {
 public:
  explicit QueriedZorvaneData(topic::ZorvaneData value) : value_(std::move(value)) {}
  FieldAccess fields() const override {
    // The access is two pairs of a context pointer and a function: the first reads a field's
    // value, the second tells whether the field exists. The lambdas capture nothing, so the sample
    // reaches them only through the pointer.
    return FieldAccess(
        &value_,
        [](const void* v, std::string_view path) {
          // The cast must name the type of the pointer handed over above, `&value_`; the compiler
          // cannot check this through `const void*`.
          return static_cast<const topic::ZorvaneData*>(v)->sql_field_value(path);
        },
        &value_,
        [](const void* v, std::string_view path) {
          return static_cast<const topic::ZorvaneData*>(v)->sql_has_field(path);
        });
  }
  AnyValueRef value() const override { return AnyValueRef(value_); }

 private:
  topic::ZorvaneData value_;
};

// Dynamic data: the members of the type its support describes.
class QueriedDynamicData final : public QueriedSample {
 public:
  QueriedDynamicData(xtypes::DynamicData value,
                     std::shared_ptr<const xtypes::DynamicTypeSupport> support)
      : value_(std::move(value)), support_(std::move(support)) {}
  FieldAccess fields() const override {
    // The context is the whole object rather than `value_`, because the lambdas need the type
    // support as well as the data.
    return FieldAccess(
        this,
        [](const void* s, std::string_view path) {
          const auto& self = *static_cast<const QueriedDynamicData*>(s);
          // With a support, its description of the type resolves the path; without one, the static
          // functions of `DynamicData` do.
          return self.support_
                     ? self.support_->sql_field_value(AnyValueRef(self.value_), path)
                     : xtypes::DynamicData::sql_field_value(AnyValueRef(self.value_), path);
        },
        this,
        [](const void* s, std::string_view path) {
          const auto& self = *static_cast<const QueriedDynamicData*>(s);
          return self.support_ ? self.support_->sql_has_field(path)
                               : xtypes::DynamicData::sql_has_field(path);
        });
  }
  AnyValueRef value() const override { return AnyValueRef(value_); }

 private:
  xtypes::DynamicData value_;
  // The reader's; without one, the sample's own members.
  std::shared_ptr<const xtypes::DynamicTypeSupport> support_;
};

using Payload = std::optional<std::span<const std::uint8_t>>;
using Support = std::shared_ptr<const xtypes::TypeSupport>;

// `Held` is the unique or the shared pointer the caller keeps the sample in.
template <class Held, class Queried, class T, class... Extra>
DdsResult<Held> decoded(const Payload& payload, const Support& support, Extra... extra) {
  // An absent payload is passed on as it is, so the error for an entry without data comes from the
  // deserialization and reaches the caller unchanged.
  auto value = topic::deserialize_sample<T>(payload, support);
  if (!value) return tl::unexpected(std::move(value.error()));
  // Chosen at compile time: exactly `std::shared_ptr<const QueriedSample>` gets a shared sample,
  // any other `Held` a unique one. `extra` holds constructor arguments beyond the value, such as
  // the type support of dynamic data.
  if constexpr (std::is_same_v<Held, std::shared_ptr<const QueriedSample>>) {
    return std::make_shared<const Queried>(std::move(*value), extra...);
  } else {
    return std::make_unique<const Queried>(std::move(*value), extra...);
  }
}

// Picks the concrete class for both public decoders. The type support is asked first and `type`
// only afterwards, so a dynamic support wins over, for instance, `SampleType::ZorvaneData`.
template <class Held>
DdsResult<Held> decode_as(const Payload& payload, const Support& support, SampleType type) {
  using namespace builtin::topic;
  // A topic of a dynamic type decodes to dynamic data, also for a reader of serialized samples.
  auto dynamic = std::dynamic_pointer_cast<const xtypes::DynamicTypeSupport>(support);
  // The cast gives null for a missing support as well as for one of another kind; both go on to
  // the switch.
  if (dynamic) {
    // The sample takes a share in the support, so its field lookups keep working however long the
    // sample is kept.
    return decoded<Held, QueriedDynamicData, xtypes::DynamicData>(payload, support,
                                                                  std::move(dynamic));
  }
  switch (type) {
    case SampleType::ZorvaneData:
      return decoded<Held, QueriedZorvaneData, topic::ZorvaneData>(payload, support);
    case SampleType::DynamicData:
      // Any support here is not a dynamic one, so the sample is given an empty pointer and reads
      // its fields through `DynamicData` itself.
      return decoded<Held, QueriedDynamicData, xtypes::DynamicData>(
          payload, support, std::shared_ptr<const xtypes::DynamicTypeSupport>());
    // The builtin records share one wrapper template and differ only in the record type. A new
    // sample type needs its own case here, or its samples fail below.
    case SampleType::ParticipantBuiltinTopicData:
      return decoded<Held, QueriedRecord<ParticipantBuiltinTopicData>, ParticipantBuiltinTopicData>(
          payload, support);
    case SampleType::PublicationBuiltinTopicData:
      return decoded<Held, QueriedRecord<PublicationBuiltinTopicData>, PublicationBuiltinTopicData>(
          payload, support);
    case SampleType::SubscriptionBuiltinTopicData:
      return decoded<Held, QueriedRecord<SubscriptionBuiltinTopicData>,
                     SubscriptionBuiltinTopicData>(payload, support);
    case SampleType::ParticipantMessageData:
      return decoded<Held, QueriedRecord<ParticipantMessageData>, ParticipantMessageData>(payload,
                                                                                          support);
  }
  // Reached only when `type` matches none of the cases above.
  return infrastructure::fail_with("Type downcast failed");
}

}  // namespace

// Uses the parameters the condition holds at the time of the call, whereas the overload taking a
// filter uses the list its caller passes.
DdsResult<bool> QueriedSample::satisfies(const QueryCondition& query) const {
  return query.evaluate_sample(fields());
}

DdsResult<std::unique_ptr<const QueriedSample>> QueriedSample::decode(const Sample& sample,
                                                                      SampleType type) {
  // The optional keeps two cases apart: no data at all stays empty, while data of zero length
  // becomes an engaged, empty span.
  Payload payload;
  if (sample.data) payload = sample.data->view();
  return decode_as<std::unique_ptr<const QueriedSample>>(payload, sample.type_support, type);
}

DdsResult<std::shared_ptr<const QueriedSample>> QueriedSample::decode_payload(
    std::span<const std::uint8_t> payload, const Support& support, SampleType type) {
  // The span becomes an engaged payload, so even an empty one counts as data here, and the result
  // is shared because the return type selects that form in `decoded`.
  return decode_as<std::shared_ptr<const QueriedSample>>(payload, support, type);
}

DdsResult<bool> QueriedSample::satisfies(const topic::sql::SqlExpression& filter,
                                         std::span<const std::string> parameters) const {
  return topic::sql::evaluate_filter(filter, fields(), parameters);
}

}  // namespace zorvane::dcps::subscription
