// Data readers of the C API: creation (also on a content-filtered topic) with a listener, QoS,
// GUID, keys, the data query, the historical-data wait, statuses, the listener and deletion.

#include <cstring>

#include "content_filtered_topic.hpp"
#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/data_reader_listener.hpp"
#include "dcps/subscription/subscriber.hpp"
#include "dcps/topic/content_filtered_topic.hpp"
#include "endpoint_records.hpp"

using namespace zorvane::ffi;
using zorvane::dcps::subscription::DataReader;
using zorvane::dcps::subscription::DataReaderListener;
using zorvane::dcps::subscription::Subscriber;
using zorvane::infrastructure::StatusKind;
namespace infra = zorvane::infrastructure;

namespace zorvane::ffi {

// The C listener of a reader as the reader's listener.
class ReaderListenerAdapter final
    : public DataReaderListener,
      public ListenerAdapterBase<DataReaderRecord, ZorvaneDataReader, CDataReaderListener> {
 public:
  using ListenerAdapterBase::ListenerAdapterBase;
  // The `DataReader&` stays unnamed in these overrides: what goes on to the C side is the callback
  // pointer from the stored listener and the status, through `call_with`.
  void on_sample_rejected(DataReader&, const infra::SampleRejectedStatus& status) override {
    call_with(c_listener().on_sample_rejected, status);
  }
  void on_liveliness_changed(DataReader&, const infra::LivelinessChangedStatus& status) override {
    call_with(c_listener().on_liveliness_changed, status);
  }
  void on_requested_deadline_missed(DataReader&,
                                    const infra::RequestedDeadlineMissedStatus& status) override {
    call_with(c_listener().on_requested_deadline_missed, status);
  }
  void on_requested_incompatible_qos(DataReader&,
                                     const infra::RequestedIncompatibleQosStatus& status) override {
    call_with(c_listener().on_requested_incompatible_qos, status);
  }
  // This event carries no status, hence `call` in place of `call_with`.
  void on_data_available(DataReader&) override { call(c_listener().on_data_available); }
  void on_subscription_matched(DataReader&,
                               const infra::SubscriptionMatchedStatus& status) override {
    call_with(c_listener().on_subscription_matched, status);
  }
  void on_sample_lost(DataReader&, const infra::SampleLostStatus& status) override {
    call_with(c_listener().on_sample_lost, status);
  }
};

}  // namespace zorvane::ffi

namespace {

// The statuses a reader already has when its creation's listener is installed: a match and an
// incompatible QoS, each read (which resets it and clears its bit) only when its callback is
// there to hear it.
void replay_reader_statuses(DataReader& reader, ReaderListenerAdapter& adapter,
                            std::uint32_t mask) {
  // Mask bit and callback are both tested before a status is fetched. With the bit set but a NULL
  // callback the status stays unread, so the caller can still get it from the status getter.
  const CDataReaderListener& listener = adapter.c_listener();
  if ((mask & StatusKind::SUBSCRIPTION_MATCHED.to_bits()) && listener.on_subscription_matched) {
    // A match is replayed for a writer that is matched now: `current_count` 1 calls the callback,
    // 0 does not. A failed read is passed over and does not fail the creation.
    if (auto status = reader.get_subscription_matched_status();
        status && status->current_count >= 1) {
      // Goes through the adapter's own override, so a replayed status reaches the C callback by
      // the same path as a live one.
      adapter.on_subscription_matched(reader, *status);
    }
  }
  // Same two conditions as above. This status has no current count, so the test below uses the
  // running total: one incompatible writer seen since creation is enough.
  if ((mask & StatusKind::REQUESTED_INCOMPATIBLE_QOS.to_bits()) &&
      listener.on_requested_incompatible_qos) {
    if (auto status = reader.get_requested_incompatible_qos_status();
        status && status->total_count > 0) {
      adapter.on_requested_incompatible_qos(reader, *status);
    }
  }
}

// Deletes a reader through the subscriber it belongs to, which the reader itself supplies. If the
// subscriber cannot be had, its error is returned and nothing is deleted. Both `create_reader` and
// `zorvane_delete_datareader` hand this step on.
infra::DdsResult<void> delete_from_subscriber(const std::shared_ptr<DataReader>& reader) {
  return reader->get_subscriber().and_then([&](const std::shared_ptr<Subscriber>& subscriber) {
    return subscriber->delete_datareader(reader);
  });
}

// The shared end of the three creation functions. They differ in how the reader is made, which is
// `create`; the handle, the listener with its replay and the deletion step are the same for all of
// them.
template <class Create>
std::int32_t create_reader(ZorvaneDataReader** reader_out, const CDataReaderListener* listener,
                           std::uint32_t mask, Create&& create) {
  // `listener != nullptr` tells `create_endpoint` whether there is a listener to install. The
  // lambda after it dereferences `listener`, so it must not be run when that flag is false.
  return create_endpoint<DataReaderCell>(
      reader_out, listener != nullptr, std::forward<Create>(create),
      [&](const std::shared_ptr<DataReaderRecord>& record, ZorvaneDataReader* handle) {
        // The listener is installed once both the record and the handle exist, since it is tied to
        // both of them.
        return install_endpoint_listener(record, handle, *listener, mask,
                                         [&](DataReader& reader, ReaderListenerAdapter& adapter) {
                                           // Replays what happened between the reader's creation
                                           // and this installation; without it an early match
                                           // would never reach the callback.
                                           replay_reader_statuses(reader, adapter, mask);
                                         });
      },
      delete_from_subscriber);
}

}  // namespace

extern "C" {

// Creates a reader on a plain topic. `qos` and `listener` may be NULL; the subscriber, the topic
// and `reader_out` may not.
std::int32_t zorvane_create_datareader(ZorvaneSubscriber* subscriber, ZorvaneTopic* topic,
                                       const ZorvaneDataReaderQos* qos,
                                       const CDataReaderListener* listener, std::uint32_t mask,
                                       ZorvaneDataReader** reader_out) {
  return entry([&]() -> std::int32_t {
    if (auto code = check_required(
            {{subscriber, "subscriber"}, {topic, "topic"}, {reader_out, "reader_out"}})) {
      return code;
    }
    auto* group = open<SubscriberCell>(subscriber);
    auto* topic_cell = open<TopicCell>(topic);
    // Opened even when `qos` is NULL, so a null `qos_cell` has two meanings, which the next test
    // tells apart.
    const auto* qos_cell = open<DataReaderQosCell>(qos);
    // A NULL `qos` passes and leads to `std::nullopt` below, leaving the choice of QoS to the
    // subscriber. A `qos` that is given but does not open is an error and does not fall back to
    // that choice.
    if (!group || !topic_cell || (qos != nullptr && !qos_cell)) return ZorvaneBadParameter;
    // The lambda captures this function's locals by reference, so it has to run before the call
    // returns. The reader is made with a null C++ listener but with the caller's mask, because the
    // adapter is installed afterwards by `create_reader`.
    return create_reader(reader_out, listener, mask, [&] {
      return group->value->create_datareader(
          topic_cell->value.topic, qos_cell ? std::optional(qos_cell->value) : std::nullopt,
          nullptr, listener_mask(mask));
    });
  });
}

// Like `zorvane_create_datareader`, but the QoS comes from a profile named by a path, which is
// required here: there is no default for a NULL `qos_path`.
std::int32_t zorvane_create_datareader_with_profile(ZorvaneSubscriber* subscriber,
                                                    ZorvaneTopic* topic, const char* qos_path,
                                                    const CDataReaderListener* listener,
                                                    std::uint32_t mask,
                                                    ZorvaneDataReader** reader_out) {
  return entry([&]() -> std::int32_t {
    if (auto code = check_required({{subscriber, "subscriber"},
                                    {topic, "topic"},
                                    {qos_path, "qos_path"},
                                    {reader_out, "reader_out"}})) {
      return code;
    }
    // `path` has to outlive the creation lambda, which reads it by reference; it is therefore a
    // local of the enclosing body.
    const auto path = text_in(qos_path);
    auto* group = open<SubscriberCell>(subscriber);
    auto* topic_cell = open<TopicCell>(topic);
    // Text that cannot be converted and a handle of the wrong kind give the same code, before a
    // reader is made.
    if (!path || !group || !topic_cell) return ZorvaneBadParameter;
    return create_reader(reader_out, listener, mask, [&] {
      return group->value->create_datareader_with_profile(topic_cell->value.topic, *path, nullptr,
                                                          listener_mask(mask));
    });
  });
}

// Creates a reader on a content-filtered topic. Apart from the topic argument it keeps the rules
// of `zorvane_create_datareader`, including the optional QoS and listener.
std::int32_t zorvane_create_datareader_cft(ZorvaneSubscriber* subscriber,
                                           ZorvaneContentFilteredTopic* cft,
                                           const ZorvaneDataReaderQos* qos,
                                           const CDataReaderListener* listener, std::uint32_t mask,
                                           ZorvaneDataReader** reader_out) {
  return entry([&]() -> std::int32_t {
    if (auto code = check_required(
            {{subscriber, "subscriber"}, {cft, "cft"}, {reader_out, "reader_out"}})) {
      return code;
    }
    auto* group = open<SubscriberCell>(subscriber);
    // The handle must be of the content-filtered kind; a plain topic belongs in
    // `zorvane_create_datareader`.
    auto* cft_cell = open<ContentFilteredTopicCell>(cft);
    const auto* qos_cell = open<DataReaderQosCell>(qos);
    if (!group || !cft_cell || (qos != nullptr && !qos_cell)) return ZorvaneBadParameter;
    // The filtered topic's shared pointer takes the place of the topic, and the type of that
    // argument selects how the subscriber creates the reader.
    return create_reader(reader_out, listener, mask, [&] {
      return group->value->create_datareader(
          cft_cell->value.filtered, qos_cell ? std::optional(qos_cell->value) : std::nullopt,
          nullptr, listener_mask(mask));
    });
  });
}

// Uses the same deletion step as creation does, so a reader is taken out of its subscriber in one
// way throughout.
std::int32_t zorvane_delete_datareader(ZorvaneDataReader* reader) {
  return delete_endpoint<DataReaderCell>(reader, delete_from_subscriber);
}

std::int32_t zorvane_datareader_set_qos(ZorvaneDataReader* reader,
                                        const ZorvaneDataReaderQos* qos) {
  // `on_reader` gets the further required pointers with their names, so the body may use `qos`
  // without its own NULL test.
  return on_reader(reader, {{qos, "qos"}}, [&](DataReader& entity) -> std::int32_t {
    const auto* cell = open<DataReaderQosCell>(qos);
    // A non-NULL pointer can still be a handle of another kind, so the opened cell needs a test of
    // its own.
    if (cell == nullptr) return ZorvaneBadParameter;
    return to_return_code(entity.set_qos(cell->value));
  });
}

std::int32_t zorvane_datareader_get_qos(ZorvaneDataReader* reader, ZorvaneDataReaderQos** qos_out) {
  return on_reader(reader, {{qos_out, "qos_out"}}, [&](DataReader& entity) {
    auto qos = entity.get_qos();
    // A new handle is made, holding the QoS just fetched; changing it does not change the reader
    // until it is passed to `zorvane_datareader_set_qos`. On failure `*qos_out` is not written.
    if (qos) *qos_out = make_handle<ZorvaneDataReaderQos, DataReaderQosCell>(std::move(*qos));
    return to_return_code(qos);
  });
}

std::int32_t zorvane_datareader_get_guid(ZorvaneDataReader* reader, std::uint8_t* guid_out) {
  return on_reader(reader, {{guid_out, "guid_out"}}, [&](DataReader& entity) {
    const auto guid = entity.guid().to_c_guid();
    // Copies the whole GUID without a length from the caller, so `guid_out` must have room for
    // `guid.size()` bytes.
    std::memcpy(guid_out, guid.data(), guid.size());
    // The braces give this lambda, which declares no return type, a result of `std::int32_t`.
    return std::int32_t{ZorvaneOk};
  });
}

std::int32_t zorvane_datareader_lookup_instance(ZorvaneDataReader* reader, const std::uint8_t* key,
                                                std::size_t length, std::uint8_t* handle_out) {
  return on_reader(reader, {{key, "key"}, {handle_out, "handle_out"}}, [&](DataReader& entity) {
    // The key bytes and their length travel as one view of the caller's memory, which must stay
    // readable for the whole call.
    auto handle = entity.lookup_instance({key, length});
    // The qualified name is needed: the parameter `handle_out` hides the function of the same
    // name. The handle is written on success alone; otherwise the error becomes the return code.
    if (handle) ::zorvane::ffi::handle_out(*handle, handle_out);
    return to_return_code(handle);
  });
}

std::int32_t zorvane_datareader_get_key_value(ZorvaneDataReader* reader, const std::uint8_t* handle,
                                              std::uint8_t* key_buf, std::size_t buf_len,
                                              std::size_t* key_size_out) {
  return on_reader(reader,
                   {{handle, "handle"}, {key_buf, "key_buf"}, {key_size_out, "key_size_out"}},
                   [&](DataReader& entity) {
                     // The lookup's result goes straight into `copy_key_out`, an error included,
                     // together with the buffer, its length and the place for the key's size.
                     return copy_key_out(entity.get_key_value(handle_in(handle)), key_buf, buf_len,
                                         key_size_out);
                   });
}

std::int32_t zorvane_datareader_has_data(ZorvaneDataReader* reader, std::uint8_t* has_data_out) {
  return on_reader(reader, {{has_data_out, "has_data_out"}}, [&](DataReader& entity) {
    auto has = entity.has_data();
    // Writes exactly 1 or 0, and leaves the caller's byte alone when the query failed.
    if (has) *has_data_out = *has ? 1 : 0;
    return to_return_code(has);
  });
}

std::int32_t zorvane_datareader_wait_for_historical_data(ZorvaneDataReader* reader) {
  // The empty list means that no pointer besides the reader needs a check.
  return on_reader(reader, {}, [](DataReader& entity) {
    // The C function has no timeout parameter, so a default-constructed `Duration` is what the
    // reader is asked to wait with.
    return to_return_code(entity.wait_for_historical_data(zorvane::infrastructure::Duration{}));
  });
}

// The six status getters that follow this pattern or share it differ in the lambda alone, which
// picks the status. Reading a match resets it, so a later call reports changes since this one.
std::int32_t zorvane_datareader_get_subscription_matched_status(
    ZorvaneDataReader* reader, ZorvaneSubscriptionMatchedStatus* status_out) {
  return get_endpoint_status<DataReaderCell>(reader, "reader", status_out, [](DataReader& r) {
    return r.get_subscription_matched_status();
  });
}

// The lambda receives an opened reader; checking the handle and filling the C struct are left to
// `get_endpoint_status`.
std::int32_t zorvane_datareader_get_liveliness_changed_status(
    ZorvaneDataReader* reader, ZorvaneLivelinessChangedStatus* status_out) {
  return get_endpoint_status<DataReaderCell>(reader, "reader", status_out, [](DataReader& r) {
    return r.get_liveliness_changed_status();
  });
}

// The status type returned by the lambda has to correspond to the C struct behind `status_out`;
// the two are matched when this is compiled.
std::int32_t zorvane_datareader_get_sample_rejected_status(
    ZorvaneDataReader* reader, ZorvaneSampleRejectedStatus* status_out) {
  return get_endpoint_status<DataReaderCell>(
      reader, "reader", status_out, [](DataReader& r) { return r.get_sample_rejected_status(); });
}

// "reader" is the argument's name as the caller knows it, passed along for the pointer check.
std::int32_t zorvane_datareader_get_sample_lost_status(ZorvaneDataReader* reader,
                                                       ZorvaneSampleLostStatus* status_out) {
  return get_endpoint_status<DataReaderCell>(
      reader, "reader", status_out, [](DataReader& r) { return r.get_sample_lost_status(); });
}

std::int32_t zorvane_datareader_get_requested_deadline_missed_status(
    ZorvaneDataReader* reader, ZorvaneRequestedDeadlineMissedStatus* status_out) {
  return get_endpoint_status<DataReaderCell>(reader, "reader", status_out, [](DataReader& r) {
    return r.get_requested_deadline_missed_status();
  });
}

// Reading resets this status too. `replay_reader_statuses` therefore leaves it unread unless its
// callback is set, so that it can still be fetched here.
std::int32_t zorvane_datareader_get_requested_incompatible_qos_status(
    ZorvaneDataReader* reader, ZorvaneRequestedIncompatibleQosStatus* status_out) {
  return get_endpoint_status<DataReaderCell>(reader, "reader", status_out, [](DataReader& r) {
    return r.get_requested_incompatible_qos_status();
  });
}

std::int32_t zorvane_datareader_get_requested_incompatible_type_status(
    ZorvaneDataReader* reader, ZorvaneRequestedIncompatibleTypeStatus* status_out) {
  return get_endpoint_status<DataReaderCell>(reader, "reader", status_out, [](DataReader& r) {
    return r.get_requested_incompatible_type_status();
  });
}

// Changes the listener of an existing reader. Unlike `create_reader`, no replay step is passed
// here, so a caller interested in earlier matches should query the status.
std::int32_t zorvane_datareader_set_listener(ZorvaneDataReader* reader,
                                             const CDataReaderListener* listener,
                                             std::uint32_t mask) {
  return set_endpoint_listener<DataReaderCell>(reader, "reader", listener, mask);
}

// Gives the listener back as the C struct, written to the caller's `listener_out`.
std::int32_t zorvane_datareader_get_listener(ZorvaneDataReader* reader,
                                             CDataReaderListener* listener_out) {
  return get_endpoint_listener<DataReaderCell>(reader, "reader", listener_out);
}

}  // extern "C"
