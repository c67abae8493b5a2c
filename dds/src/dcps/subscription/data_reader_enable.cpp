// Enabling the data reader (the steps it shares with the data writer are
// `infrastructure::EndpointLifecycle`): its RTPS reader made through the participant's bridge
// with the subscription announcement, and its history connected to the RTPS reader's cache.

#include "builtin/topic/subscription_builtin_topic_data.hpp"
#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/reader_participant.hpp"
#include "dcps/subscription/subscriber.hpp"
#include "dcps/topic/content_filtered_topic.hpp"
#include "dcps/topic/topic.hpp"
#include "infrastructure/endpoint_lifecycle.hpp"
#include "rtps/dcps_bridge/dcps_bridge.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/reader/rtps_reader.hpp"
#include "utils/notify/deferred_calls.hpp"
#include "xtypes/type_registry.hpp"
#include "xtypes/type_support.hpp"

namespace zorvane::dcps::subscription {

using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::fail;
using infrastructure::fail_with;
using infrastructure::qos::DataReaderQos;
using SubscriptionData = zorvane::builtin::topic::SubscriptionBuiltinTopicData;

// The slot does not own the RTPS reader, so this turns false by itself once its last owner lets go
// of it.
bool DataReader::LifecycleRules::rtps_endpoint_alive(const DataReader& reader) {
  return reader.get_rtps_reader().has_value();
}

DdsResult<void> DataReader::enable() { return Lifecycle::enable(*this); }

// Deletion is tested before enabling, so a subscriber that was deleted without ever being enabled
// is reported as AlreadyDeleted and not as PreconditionNotMet.
DdsResult<void> DataReader::check_parent_enabled() const {
  auto subscriber = get_subscriber();
  if (!subscriber) return tl::unexpected(subscriber.error());
  if ((*subscriber)->is_deleted()) return fail(DdsError::Kind::AlreadyDeleted);
  if (!(*subscriber)->is_enabled()) return fail(DdsError::Kind::PreconditionNotMet);
  return {};
}

// The same error covers a reader that has not been enabled yet and one whose RTPS reader is
// already gone. On success the caller shares ownership, so the RTPS reader cannot vanish while it
// is in use.
DdsResult<std::shared_ptr<rtps::entities::reader::RtpsReader>> DataReader::get_rtps_reader() const {
  auto reader = rtps_reader_slot().lock();
  if (!reader) return fail_with("RTPS Reader is not initialized");
  return reader;
}

DdsResult<void> DataReader::connect_history(rtps::entities::reader::RtpsReader& reader) {
  if (auto connected = reader.set_datareader_cache(history_); !connected) {
    return fail_with(connected.error().message());
  }
  return {};
}

// Both the first announcement and the later ones are built here, so they cannot drift apart. The
// QoS is a parameter and not read from `qos_`, which lets `announce` describe the one its caller
// passes. For a filtered reader `topic` is the related topic, whose name is the one announced.
DdsResult<SubscriptionData> DataReader::subscription_data(const DataReaderQos& qos,
                                                          const topic::Topic& topic,
                                                          const Subscriber& subscriber) const {
  auto subscriber_qos = subscriber.qos_arc();
  if (!subscriber_qos) return tl::unexpected(subscriber_qos.error());
  auto topic_qos = topic.qos_arc();
  if (!topic_qos) return tl::unexpected(topic_qos.error());
  auto data = SubscriptionData::from_qos(qos, **subscriber_qos, **topic_qos);
  data.set_topic_name(topic.get_name());
  data.set_type_name(topic.get_type_name());
  data.set_guid(guid_);
  // Without type support the three type fields stay as `from_qos` left them, and the endpoint is
  // described by its type name only.
  if (type_support_) {
    data.set_type_identifier(type_support_->type_identifier());
    data.set_type_object(type_support_->type_object());
    data.set_type_information(
        xtypes::TypeInformation::from_type_objects(type_support_->collect_type_objects()));
  }
  return data;
}

DdsResult<DataReader::FilteredSubscription> DataReader::filtered_subscription() const {
  auto filtered = content_filtered_topic_.lock();
  if (!filtered) return fail_with("ContentFilteredTopic has been deleted");
  auto related = filtered->get_related_topic();
  if (!related) return tl::unexpected(related.error());
  // Expression and parameters are read from one snapshot, so they belong together even if the
  // filter is changed meanwhile.
  auto filter = filtered->filter_snapshot();
  if (!filter) return tl::unexpected(filter.error());
  // The name has to be copied first: the initialisers below run in order, and the first one moves
  // the pointer it is read through.
  std::string related_name = (*related)->get_name();
  return FilteredSubscription{.related_topic = std::move(*related),
                              .filter = {.content_filtered_topic_name = filtered->get_name(),
                                         .related_topic_name = std::move(related_name),
                                         .filter_class_name = "DDSSQL",
                                         .filter_expression = (*filter)->expression,
                                         .expression_parameters = (*filter)->parameters}};
}

// There are two roads. A builtin reader must already have its RTPS reader, which is only wired to
// the history, the events and the status callback. Any other reader has its RTPS reader created
// here through the bridge, and all that can fail for lack of a topic, subscriber or participant is
// settled before that creation.
DdsResult<void> DataReader::enable_rtps() {
  if (builtin_) {
    auto reader = get_rtps_reader();
    if (!reader) return tl::unexpected(reader.error());
    // The history is connected before events and callback are set, so a failure here leaves
    // neither of them installed.
    if (auto connected = connect_history(**reader); !connected) return connected;
    // Discovery data raises DATA_AVAILABLE and wakes read conditions as user data does, so an
    // application can listen to or wait on a builtin reader.
    (*reader)->set_events(events_);
    (*reader)->set_listener(status_callback_);
    return {};
  }
  // A reader of a content-filtered topic subscribes to the related topic with its filter.
  std::shared_ptr<topic::Topic> topic;
  std::optional<zorvane::builtin::parameter_list::ContentFilterProperty> filter;
  if (content_filtered_) {
    auto subscribed = filtered_subscription();
    if (!subscribed) return tl::unexpected(subscribed.error());
    topic = std::move(subscribed->related_topic);
    filter = std::move(subscribed->filter);
  } else {
    auto described = get_topicdescription();
    if (!described) return tl::unexpected(described.error());
    // The cast gives null for a description that is not a plain topic, and enabling then stops
    // with an error.
    topic = std::dynamic_pointer_cast<topic::Topic>(*described);
    if (!topic) return fail_with("No topic description");
  }
  auto subscriber = get_subscriber();
  if (!subscriber) return tl::unexpected(subscriber.error());
  auto participant = (*subscriber)->reader_participant();
  if (!participant) return tl::unexpected(participant.error());
  // One loaded QoS serves both the announcement data and the reader's creation, so the two agree
  // even if `qos_` is replaced in between.
  const auto qos = qos_.load();
  auto data = subscription_data(*qos, *topic, **subscriber);
  if (!data) return tl::unexpected(data.error());

  // The type objects go into the participant's registry before the reader exists, so that a
  // remote type lookup can be answered as soon as the reader is announced.
  std::shared_ptr<rtps::entities::participant::RtpsParticipant> rtps_participant;
  {
    // Only the participant pointer is taken out under the bridge's lock. The block ends that lock
    // before the registry is filled and before the bridge is used again below. With no bridge the
    // pointer stays null and the registration is skipped.
    auto bridge = (*participant)->lock_dcps_bridge();
    if (*bridge) rtps_participant = (*bridge)->rtps_participant();
  }
  if (rtps_participant && type_support_) {
    xtypes::register_type_objects(*rtps_participant->type_registry(),
                                  type_support_->collect_type_objects());
  }

  // The history is installed before the reader is matched, so that what a local writer or a
  // transient-local one delivers at once is kept.
  auto made = (*participant)->use_dcps_bridge([&](rtps::dcps_bridge::DcpsBridge& bridge) {
    // The filter is moved out, so this function can be run only once. It has a value only for a
    // content-filtered reader.
    return bridge.create_reader(*data, *qos, events_, status_callback_, history_,
                                std::move(filter));
  });
  if (!made) return tl::unexpected(made.error());
  // Until this line `get_rtps_reader` fails, even for an event raised while the bridge was
  // creating the reader.
  set_rtps_reader(*made);
  return {};
}

// Sends the subscription data again for a reader that already has its RTPS reader; without one it
// returns that lookup's error. It reads the topic, the subscriber's QoS and the filter anew, so
// the announcement shows their present state and not that of the enabling.
DdsResult<void> DataReader::announce(const DataReaderQos& qos) {
  auto subscriber = get_subscriber();
  if (!subscriber) return tl::unexpected(subscriber.error());
  std::optional<FilteredSubscription> filtered;
  if (content_filtered_) {
    auto subscribed = filtered_subscription();
    if (!subscribed) return tl::unexpected(subscribed.error());
    filtered = std::move(*subscribed);
  }
  // The related topic is copied and not moved, as `filtered` is used again below for its filter.
  auto topic =
      filtered ? DdsResult<std::shared_ptr<topic::Topic>>(filtered->related_topic) : get_topic();
  if (!topic) return tl::unexpected(topic.error());
  // Holding the pointers keeps the objects in memory but does not mean they are still in use, so
  // deletion is tested separately.
  if ((*subscriber)->is_deleted() || (*topic)->is_deleted()) {
    return fail(DdsError::Kind::AlreadyDeleted);
  }
  auto data = subscription_data(qos, **topic, **subscriber);
  if (!data) return tl::unexpected(data.error());
  auto reader = get_rtps_reader();
  if (!reader) return tl::unexpected(reader.error());
  auto participant = (*subscriber)->reader_participant();
  if (!participant) return tl::unexpected(participant.error());
  // Matching again may raise statuses under the bridge lock: they run once it is released.
  utils::notify::DeferredCalls deferred;
  // `deferred` was declared ahead of this call and is destroyed only after the call has returned,
  // which is what puts the collected statuses behind the bridge's lock.
  return (*participant)->use_dcps_bridge([&](rtps::dcps_bridge::DcpsBridge& bridge) {
    return bridge.announce_reader(
        *reader,
        {std::move(*data), filtered ? std::optional(std::move(filtered->filter)) : std::nullopt});
  });
}

}  // namespace zorvane::dcps::subscription
