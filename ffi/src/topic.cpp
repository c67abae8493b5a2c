// Topics of the C API: their samples are the application's serialized bytes, typed inside the
// participant by a raw type support registered under the type name before the topic is made.

#include <memory>
#include <optional>

#include "cells.hpp"
#include "common/log.hpp"
#include "dcps/domain/domain_participant.hpp"
#include "dcps/topic/raw_type_support.hpp"
#include "dcps/topic/topic.hpp"
#include "deletion.hpp"
#include "entry.hpp"
#include "infrastructure/status_kind.hpp"
#include "timeouts.hpp"
#include "topic_creation.hpp"
#include "type_info.hpp"
#include "type_object.hpp"
#include "xtypes/dynamic_type_support.hpp"

using namespace zorvane::ffi;
using zorvane::dcps::domain::DomainParticipant;
using zorvane::dcps::topic::FieldDescriptor;
using zorvane::dcps::topic::RawTypeSupport;
using zorvane::dcps::topic::Topic;
using zorvane::infrastructure::STATUS_MASK_ALL;
using zorvane::infrastructure::qos::TopicQos;
using zorvane::serialize::cdr::ExtensibilityKind;
using zorvane::xtypes::DynamicTypeSupport;

namespace {

constexpr std::string_view kTarget = "zorvane::ffi::topic";

// The name-only raw type support of a creation's arguments, or the code of the first refusal.
std::int32_t name_only(const char* topic_name, const char* dds_type_name,
                       std::int32_t extensibility, std::string_view& topic,
                       RawTypeSupport::Attributes& out) {
  // Null pointers have to be refused before this call. All three conversions run first and share
  // one refusal code, so the caller cannot tell from the code which argument was wrong.
  const auto topic_text = text_in(topic_name);
  const auto type = text_in(dds_type_name);
  const auto kind = extensibility_of(extensibility);
  if (!topic_text || !type || !kind) return ZorvaneBadParameter;
  // The topic name stays a view of the caller's string and is good only during the C call. The
  // type name is copied on the next line, because the attributes live on in the type support.
  topic = *topic_text;
  // With only a name known, the type counts as keyless, and there are neither descriptors nor a
  // type object.
  out = {.type_name = std::string(*type), .has_key = false, .extensibility = *kind};
  return ZorvaneOk;
}

// Wraps a created or found topic in a handle. `type_name` is copied into it, since
// zorvane_topic_get_type_name answers from the handle and not from the topic.
std::int32_t store_topic(zorvane::infrastructure::DdsResult<std::shared_ptr<Topic>> created,
                         std::string_view type_name, ZorvaneTopic** topic_out) {
  // On failure `*topic_out` is not written.
  if (!created) return error_to_return_code(created.error());
  *topic_out = make_handle<ZorvaneTopic, TopicCell>(TopicHandle{std::string(type_name), *created});
  return ZorvaneOk;
}

// Registers the support under its type name. A name already held by a raw type support keeps
// the earlier one: what the new one knew (descriptors, a type object) is then lost, which the
// application should hear of.
std::int32_t register_support(DomainParticipant& participant,
                              const std::shared_ptr<const RawTypeSupport>& support) {
  const auto type_name = support->type_name();
  if (auto registered = participant.register_type(support, type_name); !registered) {
    return error_to_return_code(registered.error());
  }
  // A name-only support has neither of these, so repeated plain creations under one type name
  // never cause the warning.
  const bool knew_more = support->field_descriptors() || support->type_object();
  // Registration succeeds even when an earlier support keeps the name, so the outcome is found by
  // comparing pointers: if the participant answers another object than `support`, the earlier one
  // is still in place.
  if (knew_more && participant.get_type_support(type_name) != support) {
    ZORVANE_LOG_WARN(kTarget,
                     "type '{}' is already registered: the topic uses the earlier type support, "
                     "without this one's field descriptors or type object",
                     type_name);
  }
  // The warning does not stop the creation: a support that lost to an earlier one also ends in
  // ZorvaneOk.
  return ZorvaneOk;
}

template <class Body>
std::int32_t on_topic(ZorvaneTopic* topic, std::initializer_list<Required> outputs, Body&& body) {
  return on_cell<TopicCell>(topic, "topic", outputs, body);
}

}  // namespace

namespace zorvane::ffi {

// Both -1 and 1 give Appendable, 0 gives Final and 2 gives Mutable. Any other code gives no value,
// which `name_only` turns into ZorvaneBadParameter.
std::optional<ExtensibilityKind> extensibility_of(std::int32_t code) {
  switch (code) {
    case -1:
    case 1:
      return ExtensibilityKind::Appendable;
    case 0:
      return ExtensibilityKind::Final;
    case 2:
      return ExtensibilityKind::Mutable;
    default:
      return std::nullopt;
  }
}

// Builds the attributes in stages from what the description holds. The type object is read by
// several steps and is therefore moved out only at the end, while the type name is moved at once
// and later read from `attributes`.
RawTypeSupport::Attributes build_raw_type_support(RawTypeDescription description) {
  RawTypeSupport::Attributes attributes{.type_name = std::move(description.type_name),
                                        .has_key = description.has_key,
                                        .extensibility = description.extensibility};
  // Without a type object there is nothing to derive an identifier or a dynamic type from, so the
  // name, the key flag and the extensibility are all the support knows.
  if (!description.type_object) return attributes;
  attributes.type_identifier = complete_type_identifier_of(*description.type_object);
  // The dynamic type serves to find the keys in a sample's bytes, so a keyless type is spared the
  // work of building it.
  if (description.has_key) {
    auto built = dynamic_support_of(*description.type_object, description.dependencies);
    if (built) {
      attributes.dynamic_type_support =
          std::make_shared<const DynamicTypeSupport>(std::move(*built));
    } else {
      // A failed build is not an error for the caller. The topic can still be made with `has_key`
      // left true, and this warning is the only sign that its samples get no key.
      ZORVANE_LOG_WARN(kTarget,
                       "type '{}': no dynamic type for its keys ({}); its samples get no key",
                       attributes.type_name, built.error().message());
    }
  }
  // This must stay after the identifier and the dynamic type, which both read the object moved
  // away here.
  attributes.type_object = std::move(description.type_object);
  return attributes;
}

// The list is shared and const, so copies of the attributes refer to one unchanging list. It has
// to be attached before the attributes are moved into `create_topic_with_type_support`.
// `register_support` later tests for it when deciding whether to warn.
void attach_field_descriptors(RawTypeSupport::Attributes& attributes,
                              std::vector<FieldDescriptor> descriptors) {
  attributes.field_descriptors =
      std::make_shared<const std::vector<FieldDescriptor>>(std::move(descriptors));
}

// Does no null checks on `participant` and `topic_out` with messages and has no `entry` around it,
// so a caller does both first, as zorvane_create_topic does. The order inside is fixed: handles
// are opened, the type is registered, then the topic is created under that type name.
std::int32_t create_topic_with_type_support(ZorvaneDomainParticipant* participant,
                                            std::string_view topic_name,
                                            RawTypeSupport::Attributes attributes,
                                            const ZorvaneTopicQos* qos, ZorvaneTopic** topic_out) {
  auto* cell = open<ParticipantCell>(participant);
  const auto* qos_cell = open<TopicQosCell>(qos);
  // A null `qos` is allowed and leaves the choice to the participant, but a non-null handle that
  // does not open as a topic QoS is refused, rather than being treated as if none were given.
  if (cell == nullptr || (qos != nullptr && qos_cell == nullptr)) return ZorvaneBadParameter;
  auto support = std::make_shared<const RawTypeSupport>(std::move(attributes));
  // Any code other than 0 ends the creation here. If registration succeeds and the creation below
  // then fails, nothing here takes the registration back.
  if (auto code = register_support(*cell->value, support)) return code;
  return store_topic(
      cell->value->create_topic(topic_name, support->type_name(), support,
                                qos_cell ? std::optional(qos_cell->value) : std::nullopt, nullptr,
                                STATUS_MASK_ALL),
      support->type_name(), topic_out);
}

}  // namespace zorvane::ffi

extern "C" {

std::int32_t zorvane_create_topic(ZorvaneDomainParticipant* participant, const char* topic_name,
                                  const char* dds_type_name, std::int32_t extensibility,
                                  const ZorvaneTopicQos* qos, ZorvaneTopic** topic_out) {
  return entry([&]() -> std::int32_t {
    // `qos` is not in this list because null is a valid value for it. The other pointers must be
    // checked before `name_only` reads the texts.
    if (auto code = check_required({{participant, "participant"},
                                    {topic_name, "topic_name"},
                                    {dds_type_name, "dds_type_name"},
                                    {topic_out, "topic_out"}})) {
      return code;
    }
    std::string_view topic;
    RawTypeSupport::Attributes attributes;
    if (auto code = name_only(topic_name, dds_type_name, extensibility, topic, attributes)) {
      return code;
    }
    return create_topic_with_type_support(participant, topic, std::move(attributes), qos,
                                          topic_out);
  });
}

std::int32_t zorvane_create_topic_with_profile(ZorvaneDomainParticipant* participant,
                                               const char* topic_name, const char* dds_type_name,
                                               std::int32_t extensibility, const char* qos_path,
                                               ZorvaneTopic** topic_out) {
  // Follows the same steps as `create_topic_with_type_support`, written out here because the QoS
  // comes from a profile path and not from a QoS handle.
  return entry([&]() -> std::int32_t {
    if (auto code = check_required({{participant, "participant"},
                                    {topic_name, "topic_name"},
                                    {dds_type_name, "dds_type_name"},
                                    {qos_path, "qos_path"},
                                    {topic_out, "topic_out"}})) {
      return code;
    }
    // Converted before the type is registered, so a bad path leaves the participant unchanged.
    const auto path = text_in(qos_path);
    if (!path) return ZorvaneBadParameter;
    std::string_view topic;
    RawTypeSupport::Attributes attributes;
    if (auto code = name_only(topic_name, dds_type_name, extensibility, topic, attributes)) {
      return code;
    }
    auto* cell = open<ParticipantCell>(participant);
    if (cell == nullptr) return ZorvaneBadParameter;
    auto support = std::make_shared<const RawTypeSupport>(std::move(attributes));
    // The type has to be registered before the topic that names it is created. A profile that
    // turns out to be unusable is noticed only afterwards, in the creation.
    if (auto code = register_support(*cell->value, support)) return code;
    return store_topic(cell->value->create_topic_with_profile(topic, support->type_name(), support,
                                                              *path, nullptr, STATUS_MASK_ALL),
                       support->type_name(), topic_out);
  });
}

// The handle's type name is the one given here, whatever the found topic's type.
std::int32_t zorvane_participant_find_topic(ZorvaneDomainParticipant* participant,
                                            const char* topic_name, const char* dds_type_name,
                                            std::int32_t timeout_ms, ZorvaneTopic** topic_out) {
  return entry([&]() -> std::int32_t {
    if (auto code = check_required({{participant, "participant"},
                                    {topic_name, "topic_name"},
                                    {dds_type_name, "dds_type_name"},
                                    {topic_out, "topic_out"}})) {
      return code;
    }
    const auto topic = text_in(topic_name);
    const auto type = text_in(dds_type_name);
    auto* cell = open<ParticipantCell>(participant);
    // One code covers a bad topic name, a bad type name and a handle that is no participant.
    if (!topic || !type || cell == nullptr) return ZorvaneBadParameter;
    // No type support is registered for a found topic. The search may block for the time-out: 1500
    // waits up to 1.5 s, 0 gives a zero duration, and a negative count waits without limit. A
    // search that fails returns its error and leaves `*topic_out` unwritten.
    return store_topic(cell->value->find_topic(*topic, wait_timeout_ms(timeout_ms)), *type,
                       topic_out);
  });
}

std::int32_t zorvane_topic_set_qos(ZorvaneTopic* topic, const ZorvaneTopicQos* qos) {
  // Here `qos` is required, unlike in the creation, where null is allowed.
  return on_topic(topic, {{qos, "qos"}}, [&](TopicHandle& handle) -> std::int32_t {
    const auto* cell = open<TopicQosCell>(qos);
    if (cell == nullptr) return ZorvaneBadParameter;
    return to_return_code(handle.topic->set_qos(cell->value));
  });
}

std::int32_t zorvane_topic_get_qos(ZorvaneTopic* topic, ZorvaneTopicQos** qos_out) {
  return on_topic(topic, {{qos_out, "qos_out"}}, [&](TopicHandle& handle) {
    auto qos = handle.topic->get_qos();
    // Each successful call makes a new QoS handle that belongs to the caller. It holds its own
    // value, so changing it affects the topic only once it is given to zorvane_topic_set_qos.
    if (qos) *qos_out = make_handle<ZorvaneTopicQos, TopicQosCell>(std::move(*qos));
    return to_return_code(qos);
  });
}

std::int32_t zorvane_topic_get_inconsistent_topic_status(
    ZorvaneTopic* topic, ZorvaneInconsistentTopicStatus* status_out) {
  return on_topic(topic, {{status_out, "status_out"}}, [&](TopicHandle& handle) {
    auto status = handle.topic->get_inconsistent_topic_status();
    // Both counts are written together and only on success, so the caller never sees a half-filled
    // status.
    if (status) *status_out = {status->total_count, status->total_count_change};
    return to_return_code(status);
  });
}

std::int32_t zorvane_topic_get_name(ZorvaneTopic* topic, char* name_out, std::size_t buf_len) {
  return on_topic(topic, {{name_out, "name_out"}}, [&](TopicHandle& handle) {
    // A C string ends at its first NUL, so a name with one inside could not be handed out whole;
    // the message given here is for that case.
    return copy_text_out(handle.topic->get_name(), name_out, buf_len,
                         "topic name contains interior NUL byte");
  });
}

std::int32_t zorvane_topic_get_type_name(ZorvaneTopic* topic, char* type_name_out,
                                         std::size_t buf_len) {
  return on_topic(topic, {{type_name_out, "type_name_out"}}, [&](TopicHandle& handle) {
    // Answers the name kept in the handle. For a topic from zorvane_participant_find_topic that is
    // the text the caller passed in, which need not be the topic's actual type.
    return copy_text_out(handle.type_name, type_name_out, buf_len,
                         "topic type name contains interior NUL byte");
  });
}

std::int32_t zorvane_delete_topic(ZorvaneTopic* topic) {
  return delete_handle<TopicCell>(topic, [](const std::shared_ptr<Topic>& deleting) {
    // The participant deletes the topic; if it cannot be obtained, its error is passed on and
    // `delete_topic` is not called. The type support registered for the topic is not unregistered
    // here.
    return deleting->get_participant().and_then(
        [&](const std::shared_ptr<DomainParticipant>& participant) {
          return participant->delete_topic(deleting);
        });
  });
}

}  // extern "C"
