// Topics of the C API: their samples are the application's serialized bytes, typed inside the
// participant by a raw type support registered under the type name before the topic is made.

#include <memory>
#include <optional>

#include "cells.hpp"
#include "dcps/domain/domain_participant.hpp"
#include "dcps/topic/raw_type_support.hpp"
#include "dcps/topic/topic.hpp"
#include "deletion.hpp"
#include "entry.hpp"
#include "infrastructure/status_kind.hpp"
#include "timeouts.hpp"

using namespace zorvane::ffi;
using zorvane::dcps::domain::DomainParticipant;
using zorvane::dcps::topic::RawTypeSupport;
using zorvane::dcps::topic::Topic;
using zorvane::infrastructure::STATUS_MASK_ALL;
using zorvane::infrastructure::qos::TopicQos;
using zorvane::serialize::cdr::ExtensibilityKind;

namespace {

// -1 (the default) and 1 appendable, 0 final, 2 mutable; nothing else.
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

// The arguments every creation checks and converts, in the order of its parameters.
struct CreationArguments {
  std::shared_ptr<DomainParticipant> participant;
  std::string_view topic_name;
  std::string_view type_name;
  std::shared_ptr<const RawTypeSupport> support;
};

// 0 with the arguments converted, or the code of the first refusal.
std::int32_t convert(ZorvaneDomainParticipant* participant, const char* topic_name,
                     const char* dds_type_name, std::int32_t extensibility,
                     CreationArguments& out) {
  const auto topic = text_in(topic_name);
  const auto type = text_in(dds_type_name);
  const auto kind = extensibility_of(extensibility);
  auto* cell = open<ParticipantCell>(participant);
  if (!topic || !type || !kind || cell == nullptr) return ZorvaneBadParameter;
  out = {cell->value, *topic, *type,
         std::make_shared<const RawTypeSupport>(RawTypeSupport::Attributes{
             .type_name = std::string(*type), .has_key = false, .extensibility = *kind})};
  return ZorvaneOk;
}

std::int32_t store_topic(zorvane::infrastructure::DdsResult<std::shared_ptr<Topic>> created,
                         std::string_view type_name, ZorvaneTopic** topic_out) {
  if (!created) return error_to_return_code(created.error());
  *topic_out = make_handle<ZorvaneTopic, TopicCell>(TopicHandle{std::string(type_name), *created});
  return ZorvaneOk;
}

// The creation step every topic creation shares: the raw type support registered under the
// type name (a name already held by a raw type support keeps the earlier one; the registration
// stays when the creation fails), then the topic made by `create` and its handle stored.
template <class Create>
std::int32_t create_topic_with_type_support(const CreationArguments& args, ZorvaneTopic** topic_out,
                                            Create&& create) {
  if (auto registered = args.participant->register_type(args.support, args.type_name);
      !registered) {
    return error_to_return_code(registered.error());
  }
  return store_topic(create(*args.participant), args.type_name, topic_out);
}

template <class Body>
std::int32_t on_topic(ZorvaneTopic* topic, std::initializer_list<Required> outputs, Body&& body) {
  return on_cell<TopicCell>(topic, "topic", outputs, body);
}

}  // namespace

extern "C" {

std::int32_t zorvane_create_topic(ZorvaneDomainParticipant* participant, const char* topic_name,
                                  const char* dds_type_name, std::int32_t extensibility,
                                  const ZorvaneTopicQos* qos, ZorvaneTopic** topic_out) {
  return entry([&]() -> std::int32_t {
    if (auto code = check_required({{participant, "participant"},
                                    {topic_name, "topic_name"},
                                    {dds_type_name, "dds_type_name"},
                                    {topic_out, "topic_out"}})) {
      return code;
    }
    CreationArguments args;
    if (auto code = convert(participant, topic_name, dds_type_name, extensibility, args)) {
      return code;
    }
    const auto* qos_cell = open<TopicQosCell>(qos);
    if (qos != nullptr && qos_cell == nullptr) return ZorvaneBadParameter;
    return create_topic_with_type_support(args, topic_out, [&](DomainParticipant& p) {
      return p.create_topic(args.topic_name, args.type_name, args.support,
                            qos_cell ? std::optional(qos_cell->value) : std::nullopt, nullptr,
                            STATUS_MASK_ALL);
    });
  });
}

std::int32_t zorvane_create_topic_with_profile(ZorvaneDomainParticipant* participant,
                                               const char* topic_name, const char* dds_type_name,
                                               std::int32_t extensibility, const char* qos_path,
                                               ZorvaneTopic** topic_out) {
  return entry([&]() -> std::int32_t {
    if (auto code = check_required({{participant, "participant"},
                                    {topic_name, "topic_name"},
                                    {dds_type_name, "dds_type_name"},
                                    {qos_path, "qos_path"},
                                    {topic_out, "topic_out"}})) {
      return code;
    }
    const auto path = text_in(qos_path);
    if (!path) return ZorvaneBadParameter;
    CreationArguments args;
    if (auto code = convert(participant, topic_name, dds_type_name, extensibility, args)) {
      return code;
    }
    return create_topic_with_type_support(args, topic_out, [&](DomainParticipant& p) {
      return p.create_topic_with_profile(args.topic_name, args.type_name, args.support, *path,
                                         nullptr, STATUS_MASK_ALL);
    });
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
    if (!topic || !type || cell == nullptr) return ZorvaneBadParameter;
    return store_topic(cell->value->find_topic(*topic, wait_timeout_ms(timeout_ms)), *type,
                       topic_out);
  });
}

std::int32_t zorvane_topic_set_qos(ZorvaneTopic* topic, const ZorvaneTopicQos* qos) {
  return on_topic(topic, {{qos, "qos"}}, [&](TopicHandle& handle) -> std::int32_t {
    const auto* cell = open<TopicQosCell>(qos);
    if (cell == nullptr) return ZorvaneBadParameter;
    return to_return_code(handle.topic->set_qos(cell->value));
  });
}

std::int32_t zorvane_topic_get_qos(ZorvaneTopic* topic, ZorvaneTopicQos** qos_out) {
  return on_topic(topic, {{qos_out, "qos_out"}}, [&](TopicHandle& handle) {
    auto qos = handle.topic->get_qos();
    if (qos) *qos_out = make_handle<ZorvaneTopicQos, TopicQosCell>(std::move(*qos));
    return to_return_code(qos);
  });
}

std::int32_t zorvane_topic_get_inconsistent_topic_status(
    ZorvaneTopic* topic, ZorvaneInconsistentTopicStatus* status_out) {
  return on_topic(topic, {{status_out, "status_out"}}, [&](TopicHandle& handle) {
    auto status = handle.topic->get_inconsistent_topic_status();
    if (status) *status_out = {status->total_count, status->total_count_change};
    return to_return_code(status);
  });
}

std::int32_t zorvane_topic_get_name(ZorvaneTopic* topic, char* name_out, std::size_t buf_len) {
  return on_topic(topic, {{name_out, "name_out"}}, [&](TopicHandle& handle) {
    return copy_text_out(handle.topic->get_name(), name_out, buf_len,
                         "topic name contains interior NUL byte");
  });
}

std::int32_t zorvane_topic_get_type_name(ZorvaneTopic* topic, char* type_name_out,
                                         std::size_t buf_len) {
  return on_topic(topic, {{type_name_out, "type_name_out"}}, [&](TopicHandle& handle) {
    return copy_text_out(handle.type_name, type_name_out, buf_len,
                         "topic type name contains interior NUL byte");
  });
}

std::int32_t zorvane_delete_topic(ZorvaneTopic* topic) {
  return delete_handle<TopicCell>(topic, [](const std::shared_ptr<Topic>& deleting) {
    return deleting->get_participant().and_then(
        [&](const std::shared_ptr<DomainParticipant>& participant) {
          return participant->delete_topic(deleting);
        });
  });
}

}  // extern "C"
