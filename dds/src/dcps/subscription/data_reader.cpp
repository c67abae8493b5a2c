// The data reader's construction, its entity operations, its deletion mark and the release of
// its application handles.

#include "dcps/subscription/data_reader.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "dcps/subscription/data_reader_history.hpp"
#include "dcps/subscription/data_reader_internal.hpp"
#include "dcps/subscription/reader_participant.hpp"
#include "dcps/subscription/subscriber.hpp"
#include "dcps/topic/content_filtered_topic.hpp"
#include "dcps/topic/topic.hpp"
#include "infrastructure/deadline_monitor.hpp"
#include "rtps/entities/reader/rtps_reader.hpp"
#include "utils/notify/deferred_calls.hpp"
#include "utils/notify/guarded_invocation.hpp"
#include "utils/timer/timer_handler.hpp"
#include "xtypes/type_support.hpp"

namespace zorvane::dcps::subscription {

using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::fail;
using infrastructure::fail_with;
using infrastructure::qos::DataReaderQos;
using rtps::entities::endpoint::StatusCallback;

// Holds the reader weakly: the RTPS reader keeps its events for as long as it lives.
class DataReader::Events final : public rtps::entities::endpoint::ReaderEvents {
 public:
  explicit Events(std::weak_ptr<DataReader> reader) : reader_(std::move(reader)) {}
  void on_data_available() const override {
    if (auto alive = reader_.lock()) alive->raise_data_available(alive);
  }
  void on_change(const rtps::entities::history::SharedCacheChange& change,
                 bool data_available) const override {
    auto alive = reader_.lock();
    if (!alive) return;
    if (data_available) alive->raise_data_available(alive);
    alive->on_new_change(change);
  }

 private:
  std::weak_ptr<DataReader> reader_;
};

DataReader::DataReader(DataReaderAttributes& attributes, std::string topic_name)
    : guid_(attributes.guid),
      builtin_(attributes.builtin),
      sample_type_(attributes.sample_type),
      type_support_(std::move(attributes.type_support)),
      topic_(attributes.topic),
      content_filtered_topic_(attributes.content_filtered_topic),
      content_filtered_(!attributes.content_filtered_topic.expired()),
      topic_name_(std::move(topic_name)),
      subscriber_(std::move(attributes.subscriber)),
      qos_(std::make_shared<const DataReaderQos>(attributes.qos)),
      listener_(std::move(attributes.listener), attributes.mask),
      add_terms_(attributes.qos) {
  set_rtps_reader(attributes.rtps_reader);
}

void DataReader::set_rtps_reader(std::weak_ptr<rtps::entities::reader::RtpsReader> reader) {
  rtps_reader_.publish(RtpsReaderSlot{std::move(reader)});
}

DdsResult<std::shared_ptr<DataReader>> DataReader::create(DataReaderAttributes attributes) {
  if (attributes.builtin != (attributes.rtps_reader != nullptr)) {
    return fail(DdsError::Kind::PreconditionNotMet);
  }
  auto subscriber = attributes.subscriber.lock();
  if (!subscriber) return fail_with("Subscriber reference is invalid or expired");
  // The topic must be the participant's own: a topic of another participant is refused even
  // when its type name is registered here too. The same for a content-filtered topic, whose
  // readers are filed under its related topic's name.
  std::string topic_name;
  if (attributes.topic) {
    auto participant = subscriber->reader_participant();
    if (!participant) return tl::unexpected(participant.error());
    auto own = (*participant)->lookup_topic_by_guid(*attributes.topic);
    if (!own) return tl::unexpected(own.error());
    attributes.topic = std::move(*own);
    topic_name = attributes.topic->get_name();
  } else if (auto filtered = attributes.content_filtered_topic.lock()) {
    auto participant = subscriber->reader_participant();
    if (!participant) return tl::unexpected(participant.error());
    auto own = (*participant)->lookup_content_filtered_topic_by_guid(*filtered);
    if (!own) return tl::unexpected(own.error());
    auto related = (*own)->get_related_topic();
    if (!related) return tl::unexpected(related.error());
    attributes.content_filtered_topic = *own;
    topic_name = (*related)->get_name();
  }
  const bool has_key = attributes.type_support && attributes.type_support->has_key();
  std::shared_ptr<DataReader> reader(new DataReader(attributes, std::move(topic_name)));
  reader->status_condition_ =
      infrastructure::StatusCondition(std::weak_ptr<infrastructure::EntityInternal>(reader));

  std::weak_ptr<DataReader> weak = reader;
  reader->status_callback_ =
      std::make_shared<const StatusCallback>([weak](std::uint32_t kind, StatusSnapshot payload) {
        if (auto alive = weak.lock()) alive->raise_status_held(alive, kind, std::move(payload));
      });
  reader->events_ = std::make_shared<const Events>(weak);

  // The participant's services, found (never made) once: the participant made them before
  // its readers.
  reader->timers_ = std::make_shared<const Timers>(
      Timers{.service = utils::timer::TimerHandler::find(attributes.guid.prefix)});
  reader->history_ = DataReaderHistory::create(
      history_attributes(attributes.guid, attributes.qos, has_key, reader->timers_->service));
  {
    auto locked = reader->history_->lock();
    DataReaderHistory::in(locked).set_owner(std::weak_ptr<ReaderHistoryOwner>(reader));
    if (reader->content_filtered_) {
      DataReaderHistory::in(locked).install_content_filter();
    }
  }
  auto monitor = reader->make_deadline_monitor(attributes.qos.deadline.period);
  reader->deadline_watched_.store(monitor != nullptr, std::memory_order_relaxed);
  *reader->deadline_monitor_.lock() = std::move(monitor);
  return reader;
}

std::unique_ptr<infrastructure::DeadlineMonitor> DataReader::make_deadline_monitor(
    const infrastructure::Duration& period) {
  if (period.is_infinite()) return nullptr;
  return std::make_unique<infrastructure::DeadlineMonitor>(
      period,
      infrastructure::report_deadline_misses<infrastructure::RequestedDeadlineMissedStatus>(
          weak_from_this()),
      false);
}

DataReader::~DataReader() {
  // Stopped before the rest goes: its thread reaches the reader only through a weak reference.
  if (auto monitor = std::move(*deadline_monitor_.lock())) monitor->stop();
}

namespace {

// Also events raised outside the guarded invocation (writer liveliness) run with the
// in-listener flag, so a listener cannot delete the reader under its dispatch.
void dispatch_guarded(const std::shared_ptr<DataReader>& reader, std::uint32_t kind,
                      const DataReader::StatusSnapshot& event) {
  utils::notify::call_listener_guarded("data_reader",
                                       [&] { (void)reader->on_status_event(kind, event); });
}

void defer_dispatch(std::weak_ptr<DataReader> weak, std::uint32_t kind,
                    DataReader::StatusSnapshot payload) {
  utils::notify::run_or_defer([weak = std::move(weak), kind, payload = std::move(payload)] {
    if (auto reader = weak.lock()) dispatch_guarded(reader, kind, payload);
  });
}

}  // namespace

void DataReader::raise_status(std::uint32_t kind, StatusSnapshot payload) {
  // Run at once (the common case), the call needs no std::function of its own.
  if (!utils::notify::collecting_calls()) {
    if (auto reader = weak_from_this().lock()) dispatch_guarded(reader, kind, payload);
    return;
  }
  defer_dispatch(weak_from_this(), kind, std::move(payload));
}

void DataReader::raise_status_held(const std::shared_ptr<DataReader>& self, std::uint32_t kind,
                                   StatusSnapshot payload) {
  if (!utils::notify::collecting_calls()) {
    dispatch_guarded(self, kind, payload);
    return;
  }
  defer_dispatch(self, kind, std::move(payload));
}

void DataReader::raise_data_available(const std::shared_ptr<DataReader>& self) {
  if (!utils::notify::collecting_calls()) {
    utils::notify::call_listener_guarded("data_reader",
                                         [&] { (void)self->dispatch_data_available(); });
    return;
  }
  defer_dispatch(self, infrastructure::StatusKind::DATA_AVAILABLE.to_bits(), nullptr);
}

DdsResult<void> DataReader::check_deleted() const {
  if (is_deleted()) return fail(DdsError::Kind::AlreadyDeleted);
  return {};
}

DdsResult<infrastructure::StatusMask> DataReader::get_status_changes() const {
  return check_deleted().map([&] { return status_condition_.get_status_changes(); });
}

DdsResult<types::InstanceHandle> DataReader::get_instance_handle() const {
  return check_deleted().map([&] { return instance_handle(); });
}

DdsResult<infrastructure::StatusCondition> DataReader::get_statuscondition() const {
  return check_deleted().map([&] { return status_condition_; });
}

DdsResult<DataReaderQos> DataReader::get_qos() const {
  return check_deleted().map([&] { return *qos_.load(); });
}

DdsResult<DataReader::QosPtr> DataReader::qos_arc() const {
  return check_deleted().map([&] { return qos_.load(); });
}

DdsResult<std::shared_ptr<topic::TopicDescription>> DataReader::get_topicdescription() const {
  if (auto alive = check_deleted(); !alive) return tl::unexpected(alive.error());
  if (content_filtered_) {
    // There is no topic to fall back to.
    auto filtered = content_filtered_topic_.lock();
    if (!filtered) return fail_with("ContentFilteredTopic has been deleted");
    return filtered;
  }
  if (topic_name_.empty() && topic_.expired()) return fail_with("No topic description");
  auto topic = topic_.lock();
  if (!topic) return fail_with("Topic has been deleted");
  return topic;
}

DdsResult<std::shared_ptr<Subscriber>> DataReader::get_subscriber() const {
  if (auto alive = check_deleted(); !alive) return tl::unexpected(alive.error());
  auto subscriber = subscriber_.lock();
  if (!subscriber) return fail_with("Subscriber reference is invalid or expired");
  return subscriber;
}

DdsResult<std::shared_ptr<topic::Topic>> DataReader::get_topic() const {
  auto topic = topic_.lock();
  if (!topic) return fail_with("Topic reference is invalid or expired");
  return topic;
}

void DataReader::mark_deleted() {
  // Joined with no lock held; the slot is empty afterwards.
  std::unique_ptr<infrastructure::DeadlineMonitor> monitor = std::move(*deadline_monitor_.lock());
  if (monitor) monitor->stop();
  deleted_.store(true, std::memory_order_release);
}

AddTerms DataReader::add_terms() {
  AddTerms terms = add_terms_.get();
  if (is_deleted()) terms.minimum_separation = infrastructure::kDurationZero;
  // A watched instance's alive change renews its deadline, and a reader without a type learns
  // no key: those changes always reach the state machine. Read without the records' lock: a
  // settled change moves nothing, so it is as if it came before a monitor that starts now.
  if (type_support_ && !deadline_watched_.load(std::memory_order_relaxed)) {
    terms.settled_epoch = instance_moves_.load(std::memory_order_relaxed);
  }
  return terms;
}

bool DataReader::is_coherent_access() {
  if (is_deleted()) return false;
  const std::optional<bool> known = coherent_access_.get();
  // Known false: whatever becomes of the subscriber, the answer stays false.
  if (known == false) return false;
  auto subscriber = subscriber_.lock();
  if (!subscriber || subscriber->is_deleted()) return false;
  if (known) return true;
  // Enabled before the read: no later QoS change can make the answer stale.
  const bool fixed = subscriber->is_enabled();
  auto coherent = subscriber->coherent_access();
  const bool answer = coherent && *coherent;
  if (coherent && fixed) {
    coherent_access_.keep(answer);
  }
  return answer;
}

void DataReader::release_handle() {
  // Only the release that takes the count from 1 to 0 retains; the caller still holds its
  // reference while the subscriber takes its own.
  if (application_handles_.fetch_sub(1) != 1 || builtin_ || is_deleted()) return;
  auto subscriber = subscriber_.lock();
  if (!subscriber) return;
  auto described = get_topicdescription();
  if (!described) return;
  const auto* filtered = dynamic_cast<const topic::ContentFilteredTopic*>(described->get());
  const auto* topic = dynamic_cast<const topic::Topic*>(described->get());
  if ((filtered && filtered->is_deleted()) || (topic && topic->is_deleted())) {
    std::fputs("Failed to get topic handle: AlreadyDeleted\n", stderr);
    return;
  }
  subscriber->retain_dropped_datareader(topic_name_, (*described)->instance_handle(),
                                        instance_handle());
}

std::string DataReader::debug_string() const {
  const auto listener = listener_.snapshot();
  std::string states;
  {
    // Held for the whole walk: a guard made in the loop's head would end before it.
    auto infos = instance_infos_.lock();
    for (const auto& [handle, info] : infos->infos()) {
      states += fmt::format("{}{}: {}", states.empty() ? "" : ", ", types::debug_string(handle),
                            info.instance_state.to_bits());
    }
  }
  return fmt::format(
      "DataReader {{ guid: {}, qos: {}, listener: {}, mask: {}, status_condition: {}, "
      "self_ref: {}, enabled: {}, deleted: {}, topic: {}, type_support: TypeSupport, "
      "publisher: {}, rtps_reader: RtpsReader, instance_infos: {{{}}}, read_samples: {{}}, "
      "liveliness_changed_status: {}, requested_deadline_missed_status: {}, "
      "requested_incompatible_qos_status: {}, requested_incompatible_type_status: {}, "
      "subscription_matched_status: {}, sample_lost_status: {}, _phantom: PhantomData }}",
      types::debug_string(guid_), infrastructure::qos::debug_string(*qos_.load()),
      listener.listener ? "Some(DataReaderListener)" : "None",
      infrastructure::debug_string(listener.mask), status_condition_.debug_string(),
      is_deleted() ? "None" : "Some(DataReader)", is_enabled(), is_deleted(),
      topic_.expired() ? "None" : "Some(Topic)",
      subscriber_.expired() ? "None" : "Some(Subscriber)", states,
      infrastructure::debug_string(*liveliness_changed_status_.lock()),
      infrastructure::debug_string(*requested_deadline_missed_status_.lock()),
      infrastructure::debug_string(*requested_incompatible_qos_status_.lock()),
      infrastructure::debug_string(*requested_incompatible_type_status_.lock()),
      infrastructure::debug_string(*subscription_matched_status_.lock()),
      infrastructure::debug_string(*sample_lost_status_.lock()));
}

}  // namespace zorvane::dcps::subscription
