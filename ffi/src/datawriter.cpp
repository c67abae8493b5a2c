// Data writers of the C API: creation with a listener, QoS, GUID, representation, statuses,
// the listener and deletion.

#include <cstring>

#include "dcps/publication/data_writer.hpp"
#include "dcps/publication/data_writer_listener.hpp"
#include "dcps/publication/publisher.hpp"
#include "endpoint_records.hpp"

using namespace zorvane::ffi;
using zorvane::dcps::publication::DataWriter;
using zorvane::dcps::publication::DataWriterListener;
using zorvane::dcps::publication::Publisher;
using zorvane::infrastructure::StatusKind;
using zorvane::infrastructure::qos::DataRepresentationId;
using zorvane::infrastructure::qos::DataRepresentationQosPolicy;
using zorvane::infrastructure::qos::DataWriterQos;
namespace infra = zorvane::infrastructure;

namespace zorvane::ffi {

// The C listener of a writer as the writer's listener.
class WriterListenerAdapter final
    : public DataWriterListener,
      public ListenerAdapterBase<DataWriterRecord, ZorvaneDataWriter, CDataWriterListener> {
 public:
  using ListenerAdapterBase::ListenerAdapterBase;
  // As in the reader's adapter, the C++ entity is not passed on; the callback is looked up in the
  // stored C listener at each event and gets the status.
  void on_offered_deadline_missed(DataWriter&,
                                  const infra::OfferedDeadlineMissedStatus& status) override {
    call_with(c_listener().on_offered_deadline_missed, status);
  }
  void on_offered_incompatible_qos(DataWriter&,
                                   const infra::OfferedIncompatibleQosStatus& status) override {
    call_with(c_listener().on_offered_incompatible_qos, status);
  }
  void on_liveliness_lost(DataWriter&, const infra::LivelinessLostStatus& status) override {
    call_with(c_listener().on_liveliness_lost, status);
  }
  void on_publication_matched(DataWriter&, const infra::PublicationMatchedStatus& status) override {
    call_with(c_listener().on_publication_matched, status);
  }
};

}  // namespace zorvane::ffi

namespace {

// The statuses a writer already has when its creation's listener is installed: a match and an
// incompatible QoS, each read (which resets it) only when its callback is there to hear it.
void replay_writer_statuses(DataWriter& writer, WriterListenerAdapter& adapter,
                            std::uint32_t mask) {
  // The adapter's copy of the C listener is consulted, the same one that live events use.
  const CDataWriterListener& listener = adapter.c_listener();
  // Both conditions come before the fetch, because fetching resets the status. Without the mask
  // bit the match remains for `zorvane_datawriter_get_publication_matched_status`.
  if ((mask & StatusKind::PUBLICATION_MATCHED.to_bits()) && listener.on_publication_matched) {
    // Calls back when at least one reader is matched at this moment; a count of 0 or a failed
    // fetch is passed over silently.
    if (auto status = writer.get_publication_matched_status();
        status && status->current_count >= 1) {
      adapter.on_publication_matched(writer, *status);
    }
  }
  // There is no current count for incompatible offers, so any total above 0 is replayed.
  if ((mask & StatusKind::OFFERED_INCOMPATIBLE_QOS.to_bits()) &&
      listener.on_offered_incompatible_qos) {
    if (auto status = writer.get_offered_incompatible_qos_status();
        status && status->total_count > 0) {
      adapter.on_offered_incompatible_qos(writer, *status);
    }
  }
}

// Finds the publisher through the writer and deletes the writer there. An error in finding it is
// returned unchanged, and the deletion is then not tried.
infra::DdsResult<void> delete_from_publisher(const std::shared_ptr<DataWriter>& writer) {
  return writer->get_publisher().and_then([&](const std::shared_ptr<Publisher>& publisher) {
    return publisher->delete_datawriter(writer);
  });
}

// Common to both ways of creating a writer; `create` makes the C++ writer and the rest is the same
// for either.
template <class Create>
std::int32_t create_writer(ZorvaneDataWriter** writer_out, const CDataWriterListener* listener,
                           std::uint32_t mask, Create&& create) {
  // The second argument says whether a listener was given. The installing lambda relies on it,
  // since it dereferences `listener` without a test.
  return create_endpoint<DataWriterCell>(
      writer_out, listener != nullptr, std::forward<Create>(create),
      [&](const std::shared_ptr<DataWriterRecord>& record, ZorvaneDataWriter* handle) {
        return install_endpoint_listener(record, handle, *listener, mask,
                                         [&](DataWriter& writer, WriterListenerAdapter& adapter) {
                                           // Covers readers that matched before the listener was
                                           // in place, such as one already known when the writer
                                           // was created.
                                           replay_writer_statuses(writer, adapter, mask);
                                         });
      },
      delete_from_publisher);
}

}  // namespace

extern "C" {

// Creates a writer on a topic. NULL is accepted for `qos` and `listener`, but not for the
// publisher, the topic or `writer_out`.
std::int32_t zorvane_create_datawriter(ZorvanePublisher* publisher, ZorvaneTopic* topic,
                                       const ZorvaneDataWriterQos* qos,
                                       const CDataWriterListener* listener, std::uint32_t mask,
                                       ZorvaneDataWriter** writer_out) {
  return entry([&]() -> std::int32_t {
    if (auto code = check_required(
            {{publisher, "publisher"}, {topic, "topic"}, {writer_out, "writer_out"}})) {
      return code;
    }
    auto* group = open<PublisherCell>(publisher);
    auto* topic_cell = open<TopicCell>(topic);
    const auto* qos_cell = open<DataWriterQosCell>(qos);
    // Separates the two reasons for a null `qos_cell`: no QoS given, which is allowed, and a
    // handle that does not open as a writer's QoS, which is refused.
    if (!group || !topic_cell || (qos != nullptr && !qos_cell)) return ZorvaneBadParameter;
    // The mask is given to the publisher at once, while the listener argument is null: the C
    // listener is put in place by `create_writer` when the handle exists.
    return create_writer(writer_out, listener, mask, [&] {
      return group->value->create_datawriter(
          topic_cell->value.topic, qos_cell ? std::optional(qos_cell->value) : std::nullopt,
          nullptr, listener_mask(mask));
    });
  });
}

// Takes the QoS from the profile at `qos_path` in place of a QoS handle, so the path is among the
// required pointers.
std::int32_t zorvane_create_datawriter_with_profile(ZorvanePublisher* publisher,
                                                    ZorvaneTopic* topic, const char* qos_path,
                                                    const CDataWriterListener* listener,
                                                    std::uint32_t mask,
                                                    ZorvaneDataWriter** writer_out) {
  return entry([&]() -> std::int32_t {
    if (auto code = check_required({{publisher, "publisher"},
                                    {topic, "topic"},
                                    {qos_path, "qos_path"},
                                    {writer_out, "writer_out"}})) {
      return code;
    }
    const auto path = text_in(qos_path);
    auto* group = open<PublisherCell>(publisher);
    auto* topic_cell = open<TopicCell>(topic);
    // All three conversions must succeed before the publisher is asked for anything.
    if (!path || !group || !topic_cell) return ZorvaneBadParameter;
    // `path`, `group` and `topic_cell` are captured by reference and live until this body returns,
    // which is after the creation has run.
    return create_writer(writer_out, listener, mask, [&] {
      return group->value->create_datawriter_with_profile(topic_cell->value.topic, *path, nullptr,
                                                          listener_mask(mask));
    });
  });
}

// Passes the same step that `create_writer` passes, so deletion goes through the writer's
// publisher in both.
std::int32_t zorvane_delete_datawriter(ZorvaneDataWriter* writer) {
  return delete_endpoint<DataWriterCell>(writer, delete_from_publisher);
}

std::int32_t zorvane_datawriter_set_qos(ZorvaneDataWriter* writer,
                                        const ZorvaneDataWriterQos* qos) {
  return on_writer(writer, {{qos, "qos"}}, [&](DataWriter& entity) -> std::int32_t {
    // `on_writer` has ruled out NULL; this rules out a handle of another kind.
    const auto* cell = open<DataWriterQosCell>(qos);
    if (cell == nullptr) return ZorvaneBadParameter;
    return to_return_code(entity.set_qos(cell->value));
  });
}

std::int32_t zorvane_datawriter_get_qos(ZorvaneDataWriter* writer, ZorvaneDataWriterQos** qos_out) {
  return on_writer(writer, {{qos_out, "qos_out"}}, [&](DataWriter& entity) {
    auto qos = entity.get_qos();
    // The fetched QoS moves into a new handle. When the fetch fails, `*qos_out` stays as it was
    // and the error gives the return code.
    if (qos) *qos_out = make_handle<ZorvaneDataWriterQos, DataWriterQosCell>(std::move(*qos));
    return to_return_code(qos);
  });
}

std::int32_t zorvane_datawriter_get_guid(ZorvaneDataWriter* writer, std::uint8_t* guid_out) {
  return on_writer(writer, {{guid_out, "guid_out"}}, [&](DataWriter& entity) {
    const auto guid = entity.guid().to_c_guid();
    // No buffer length is passed, so the caller must provide at least `guid.size()` bytes.
    std::memcpy(guid_out, guid.data(), guid.size());
    return std::int32_t{ZorvaneOk};
  });
}

// The writer's first representation: 0 for XCDR, 2 for any other; else the default list's
// first, 2 only for XCDR2. Never fails and never touches the last error.
std::int32_t zorvane_datawriter_data_representation(ZorvaneDataWriter* writer) {
  // This function has its own `try` and does not use `entry`, because its result is a
  // representation number and not a return code; an exception still must not cross into C.
  try {
    // A handle that does not open is not an error here: control falls through to the defaults, as
    // it does when the QoS cannot be read or its list is empty.
    if (auto* cell = open<DataWriterCell>(writer)) {
      const auto qos = cell->value->entity->get_qos();
      if (qos && !qos->data_representation.value.empty()) {
        // The first entry alone counts: XCDR followed by XCDR2 gives 0, the reverse order gives 2.
        return qos->data_representation.value.front() ==
                       DataRepresentationId::XcdrDataRepresentation
                   ? 0
                   : 2;
      }
    }
    // A default-constructed policy supplies the list, so this answer follows the library's default
    // if that is changed.
    const DataRepresentationQosPolicy defaults;
    // The test is the reverse of the one above: here a first entry that is neither XCDR nor XCDR2
    // gives 0, while in a writer's own list it gives 2.
    return !defaults.value.empty() &&
                   defaults.value.front() == DataRepresentationId::Xcdr2DataRepresentation
               ? 2
               : 0;
  } catch (...) {
    return 0;
  }
}

// Reading resets the match status, so two calls in a row report the same change once. Handle check
// and conversion to the C struct happen in `get_endpoint_status`.
std::int32_t zorvane_datawriter_get_publication_matched_status(
    ZorvaneDataWriter* writer, ZorvanePublicationMatchedStatus* status_out) {
  return get_endpoint_status<DataWriterCell>(writer, "writer", status_out, [](DataWriter& w) {
    return w.get_publication_matched_status();
  });
}

// The lambda chooses the status; the other status getters of the writer are built the same way.
std::int32_t zorvane_datawriter_get_liveliness_lost_status(
    ZorvaneDataWriter* writer, ZorvaneLivelinessLostStatus* status_out) {
  return get_endpoint_status<DataWriterCell>(
      writer, "writer", status_out, [](DataWriter& w) { return w.get_liveliness_lost_status(); });
}

std::int32_t zorvane_datawriter_get_offered_deadline_missed_status(
    ZorvaneDataWriter* writer, ZorvaneOfferedDeadlineMissedStatus* status_out) {
  return get_endpoint_status<DataWriterCell>(writer, "writer", status_out, [](DataWriter& w) {
    return w.get_offered_deadline_missed_status();
  });
}

// This also resets what it reads, which is why the replay at creation skips it when no callback
// would hear it.
std::int32_t zorvane_datawriter_get_offered_incompatible_qos_status(
    ZorvaneDataWriter* writer, ZorvaneOfferedIncompatibleQosStatus* status_out) {
  return get_endpoint_status<DataWriterCell>(writer, "writer", status_out, [](DataWriter& w) {
    return w.get_offered_incompatible_qos_status();
  });
}

std::int32_t zorvane_datawriter_get_offered_incompatible_type_status(
    ZorvaneDataWriter* writer, ZorvaneOfferedIncompatibleTypeStatus* status_out) {
  return get_endpoint_status<DataWriterCell>(writer, "writer", status_out, [](DataWriter& w) {
    return w.get_offered_incompatible_type_status();
  });
}

// Works on an existing writer and passes no replay step, in contrast to creation; earlier matches
// are available from the status getter.
std::int32_t zorvane_datawriter_set_listener(ZorvaneDataWriter* writer,
                                             const CDataWriterListener* listener,
                                             std::uint32_t mask) {
  return set_endpoint_listener<DataWriterCell>(writer, "writer", listener, mask);
}

// Fills the caller's struct from the writer's listener; "writer" is the name used for the handle's
// check.
std::int32_t zorvane_datawriter_get_listener(ZorvaneDataWriter* writer,
                                             CDataWriterListener* listener_out) {
  return get_endpoint_listener<DataWriterCell>(writer, "writer", listener_out);
}

}  // extern "C"
