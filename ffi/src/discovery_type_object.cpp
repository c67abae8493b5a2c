// The type object a remote writer of a topic advertised: waited for by topic name, or taken out
// of a publication record.

#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "builtin_records.hpp"
#include "builtin_take.hpp"
#include "cells.hpp"
#include "dcps/domain/domain_participant.hpp"
#include "entry.hpp"
#include "last_error.hpp"
#include "type_object.hpp"

using namespace zorvane::ffi;
using zorvane::builtin::topic::PublicationBuiltinTopicData;
using zorvane::dcps::domain::DomainParticipant;

namespace {

// A type object can come by type lookup after its publication did, without a sample to wake a
// wait, and unread publications of other topics would keep a read condition triggered: the
// participant is asked again at this pace.
constexpr auto kTypeObjectPass = std::chrono::milliseconds(20);

// The type name of a publication of the topic the reader holds (read, not taken); else the
// name the complete structure carries; else none.
std::optional<std::string> type_name_of(BuiltinTake<PublicationBuiltinTopicData>& take,
                                        std::string_view topic_name,
                                        const zorvane::xtypes::TypeObject& object) {
  for (auto& sample : every_builtin_sample(take.reader(), {kBuiltinAnyState}, false)) {
    if (!sample.info.valid_data) continue;
    auto record = sample.decode<PublicationBuiltinTopicData>();
    if (record && record->topic_name == topic_name) return std::move(record->type_name);
  }
  const auto* complete = std::get_if<zorvane::xtypes::CompleteTypeObject>(&object.value);
  if (complete == nullptr) return std::nullopt;
  if (const auto* s = std::get_if<zorvane::xtypes::CompleteStructType>(complete)) {
    return s->header.detail.type_name;
  }
  return std::nullopt;
}

}  // namespace

extern "C" {

// Asks the participant first and reads the publications instead of taking them, so a type found
// earlier comes back at once and a name buffer too short leaves everything for a retry.
std::int32_t zorvane_participant_wait_for_type_object(ZorvaneDomainParticipant* participant,
                                                      const char* topic_name,
                                                      std::int32_t timeout_ms,
                                                      ZorvaneTypeObject** type_obj_out,
                                                      char* type_name_buf, std::size_t buf_len,
                                                      std::size_t* out_len) {
  return entry([&]() -> std::int32_t {
    if (auto code = check_required({{participant, "participant"},
                                    {topic_name, "topic_name"},
                                    {type_obj_out, "type_obj_out"},
                                    {type_name_buf, "type_name_buf"},
                                    {out_len, "out_len"}})) {
      return code;
    }
    auto* cell = open<ParticipantCell>(participant);
    if (cell == nullptr) return ZorvaneBadParameter;
    auto topic = text_in(topic_name);
    if (!topic) return ZorvaneBadParameter;
    const std::shared_ptr<DomainParticipant>& p = cell->value;
    auto subscriber = p->get_builtin_subscriber();
    if (!subscriber) return error_to_return_code(subscriber.error());
    auto take = BuiltinTake<PublicationBuiltinTopicData>::open(**subscriber, {kBuiltinAnyState});
    if (!take) return error_to_return_code(take.error());
    const auto deadline = deadline_of(timeout_ms);
    for (;;) {
      if (auto object = p->get_discovered_type_object(*topic)) {
        if (auto name = type_name_of(*take, *topic, *object)) {
          *out_len = name->size();
          if (buf_len < name->size() + 1) return ZorvaneBufferTooSmall;
          std::memcpy(type_name_buf, name->data(), name->size());
          type_name_buf[name->size()] = '\0';
          *type_obj_out = make_handle<ZorvaneTypeObject, TypeObjectCell>(
              TypeObjectHandle{std::move(*object), {}});
          return ZorvaneOk;
        }
      }
      const auto now = DiscoveryClock::now();
      if (deadline && now >= *deadline) return ZorvaneDiscoveryTimeout;
      const DiscoveryClock::duration pass =
          deadline ? std::min<DiscoveryClock::duration>(*deadline - now, kTypeObjectPass)
                   : DiscoveryClock::duration(kTypeObjectPass);
      std::this_thread::sleep_for(pass);
    }
  });
}

// None carried: ZorvaneNotFound without a message.
std::int32_t zorvane_publication_builtin_topic_data_take_type_object(
    const ZorvanePublicationBuiltinTopicData* data, ZorvaneTypeObject** out) {
  return on_cell<PublicationDataCell>(data, "data", {{out, "out"}},
                                      [&](const PublicationBuiltinTopicData& record) {
                                        if (!record.type_object)
                                          return std::int32_t{ZorvaneNotFound};
                                        *out = make_handle<ZorvaneTypeObject, TypeObjectCell>(
                                            TypeObjectHandle{*record.type_object, {}});
                                        return std::int32_t{ZorvaneOk};
                                      });
}

}  // extern "C"
