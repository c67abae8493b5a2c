#pragma once

// Helpers of the sample access tests: a keyed type `Msg { @key long id; string message; }`,
// a scene with an enabled reader of it, and changes handed straight to the reader's RTPS
// cache, as the receive road hands them. Every participant lives in a forked child inside a
// network namespace of its own (`run_in_private_network`).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data_reader/reader_test_support.hpp"
#include "dcps/subscription/data_reader_history.hpp"
#include "rtps/entities/history/reader_history_cache.hpp"
#include "rtps/entities/reader/rtps_reader.hpp"
#include "xtypes/boxed_sample.hpp"
#include "xtypes/dynamic_data.hpp"
#include "xtypes/dynamic_type_fixtures.hpp"
#include "xtypes/dynamic_type_support.hpp"
#include "xtypes/dynamic_value.hpp"

namespace zorvane::dcps::subscription::access_testing {

using infrastructure::DdsError;
using infrastructure::InstanceStateKind;
using infrastructure::SampleStateKind;
using infrastructure::ViewStateKind;
using rtps::entities::history::CacheChange;
using rtps::entities::history::ChangeKind;
using types::InstanceHandle;

inline const StateList kAny{0xffff};
inline const StateList kNotRead{SampleStateKind::NOT_READ_SAMPLE_STATE.to_bits()};
inline const StateList kRead{SampleStateKind::READ_SAMPLE_STATE.to_bits()};

inline std::shared_ptr<const xtypes::DynamicTypeSupport> msg_type() {
  using xtypes::test::prim;
  using Kind = xtypes::TypeIdentifier::Kind;
  auto object = xtypes::test::struct_type("interop::Msg",
                                          {{1, "id", prim(Kind::Int32), xtypes::MemberFlag::kKey},
                                           {2, "message", prim(Kind::String8)}});
  auto made = xtypes::DynamicTypeSupport::create(
      xtypes::TypeObject{xtypes::CompleteTypeObject(std::move(object))});
  if (!made) return nullptr;
  return std::make_shared<const xtypes::DynamicTypeSupport>(std::move(*made));
}

inline xtypes::DynamicData msg(const xtypes::DynamicTypeSupport& type, std::int32_t id,
                               std::string text) {
  xtypes::DynamicData data(type);
  (void)data.set_value("id", xtypes::DynamicValue::make<xtypes::DynamicValueKind::Int32>(id));
  (void)data.set_value(
      "message", xtypes::DynamicValue::make<xtypes::DynamicValueKind::String>(std::move(text)));
  return data;
}

inline types::Guid writer_guid(std::uint8_t n) {
  return types::Guid::from_instance_handle(testing::writer_handle(n));
}

// A participant with a subscriber (of `qos`), the topic "M" of `Msg` and a reader of it that
// keeps all samples, enabled unless asked otherwise.
struct AccessScene : testing::ReaderScene {
  std::shared_ptr<const xtypes::DynamicTypeSupport> type;
  std::shared_ptr<topic::Topic> msg_topic;
  std::shared_ptr<DataReader> reader;

  // `enabled` false: the participant, and so the reader, stay disabled. `of_type`: the topic's
  // type in place of `Msg` (then only the helpers taking `DynamicData` apply).
  explicit AccessScene(bool enabled = true,
                       std::optional<infrastructure::qos::DataReaderQos> reader_qos = std::nullopt,
                       std::optional<infrastructure::qos::SubscriberQos> qos = std::nullopt,
                       std::shared_ptr<const xtypes::DynamicTypeSupport> of_type = msg_type())
      : ReaderScene(enabled, std::move(qos)), type(std::move(of_type)) {
    if (!participant || !subscriber || !type) return;
    msg_topic = participant
                    ->create_topic("M", std::string(type->type_name()), type, std::nullopt, nullptr,
                                   infrastructure::STATUS_MASK_ALL)
                    .value_or(nullptr);
    if (!msg_topic) return;
    // Every sample stays until taken.
    auto q = reader_qos.value_or(infrastructure::qos::DataReaderQos{});
    q.history.kind = infrastructure::qos::HistoryQosPolicyKind::keep_all();
    reader = subscriber->create_datareader(msg_topic, q, nullptr, infrastructure::STATUS_MASK_ALL)
                 .value_or(nullptr);
  }
  bool ready() const { return reader != nullptr; }

  serialize::SharedBytes payload(std::int32_t id, std::string text) const {
    auto data = msg(*type, id, std::move(text));
    return type->serialize(infrastructure::AnyValueRef(data), nullptr)
        .value_or(serialize::SharedBytes());
  }
  serialize::SharedBytes key_payload(std::int32_t id) const {
    auto data = msg(*type, id, "");
    return type->serialize_key_payload(infrastructure::AnyValueRef(data), {})
        .value_or(serialize::SharedBytes());
  }
  serialize::SharedBytes key_of(std::int32_t id) const {
    auto data = msg(*type, id, "");
    return type->serialize_key(infrastructure::AnyValueRef(data))
        .value_or(serialize::SharedBytes());
  }
  InstanceHandle handle_of(std::int32_t id) const {
    auto data = msg(*type, id, "");
    return type->instance_handle(infrastructure::AnyValueRef(data));
  }

  // A change as the receive road makes it: an alive one carries the sample, the others the
  // key; the handle is left to the reader unless given.
  CacheChange change(ChangeKind kind, std::uint8_t writer, std::int64_t sn, std::int32_t id,
                     std::string text = "m",
                     std::optional<types::RtpsTime> source_time = types::RtpsTime{100, 0}) const {
    return change_of(kind, writer, sn, msg(*type, id, std::move(text)), source_time);
  }
  CacheChange change_of(ChangeKind kind, std::uint8_t writer, std::int64_t sn,
                        const xtypes::DynamicData& data,
                        std::optional<types::RtpsTime> source_time = types::RtpsTime{100,
                                                                                     0}) const {
    CacheChange c;
    c.kind = kind;
    c.writer_guid = writer_guid(writer);
    c.sequence_number = types::SequenceNumber::from_value(sn);
    const infrastructure::AnyValueRef value(data);
    auto bytes = kind == ChangeKind::Alive ? type->serialize(value, nullptr)
                                           : type->serialize_key_payload(value, {});
    c.data_payload.value = bytes.value_or(serialize::SharedBytes());
    c.source_timestamp = source_time;
    return c;
  }

  // Hands the change to the RTPS reader's cache; true when the history kept it.
  bool deliver(CacheChange c) const {
    auto rtps_reader = reader->get_rtps_reader();
    if (!rtps_reader) return false;
    auto accepted = (*rtps_reader)->reader_cache()->lock()->add_change(std::move(c), true);
    return accepted && accepted->size() == 1;
  }

  // `deliver` and then, as the RTPS reader does for each change the history kept, the reader's
  // events; true when the history kept it.
  bool arrive(CacheChange c) const {
    auto rtps_reader = reader->get_rtps_reader();
    if (!rtps_reader) return false;
    auto accepted = (*rtps_reader)->reader_cache()->lock()->add_change(std::move(c), true);
    if (!accepted || accepted->size() != 1) return false;
    reader->events()->on_change(accepted->front(), false);
    return true;
  }

  // The writer stops being alive, as the liveliness status reports it.
  bool lose_writer(std::uint8_t writer) const {
    infrastructure::LivelinessChangedStatus s;
    s.alive_count_change = -1;
    s.last_publication_handle = testing::writer_handle(writer);
    return reader
        ->on_status_event(infrastructure::StatusKind::LIVELINESS_CHANGED.to_bits(),
                          testing::payload(s))
        .has_value();
  }

  infrastructure::DdsResult<std::vector<Sample>> read(std::int32_t max, const StateList& samples,
                                                      bool take = false) const {
    return reader->take_filtered(max, types::HANDLE_NIL, samples, kAny, kAny, nullptr, false, false,
                                 take);
  }
  infrastructure::DdsResult<std::vector<Sample>> take(std::int32_t max = -1) const {
    return read(max, kAny, true);
  }
};

template <class T>
bool fails_with(const infrastructure::DdsResult<T>& result, DdsError::Kind kind) {
  return !result && result.error().kind() == kind;
}

inline std::int32_t id_of(const Sample& sample) {
  auto value = sample.decode<xtypes::DynamicData>();
  if (!value) return -1;
  const auto* id = value->get_value("id");
  if (!id) return -1;
  const auto* raw = id->get_if<xtypes::DynamicValueKind::Int32>();
  return raw ? *raw : -1;
}

}  // namespace zorvane::dcps::subscription::access_testing
