// Enabling a data writer (its RTPS writer, announced through the participant's bridge; the
// steps it shares with the data reader are `infrastructure::EndpointLifecycle`) and announcing
// its publication again.

#include "builtin/parameter_list/builtin_topic_key.hpp"
#include "builtin/topic/publication_builtin_topic_data.hpp"
#include "dcps/publication/data_writer.hpp"
#include "dcps/publication/publisher.hpp"
#include "dcps/publication/writer_participant.hpp"
#include "dcps/topic/topic.hpp"
#include "infrastructure/endpoint_lifecycle.hpp"
#include "rtps/dcps_bridge/dcps_bridge.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/writer/stateful_writer.hpp"
#include "utils/notify/deferred_calls.hpp"
#include "xtypes/type_information.hpp"
#include "xtypes/type_registry.hpp"
#include "xtypes/type_support.hpp"

namespace zorvane::dcps::publication {

namespace qos = infrastructure::qos;
using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::fail;
using infrastructure::fail_with;
using zorvane::builtin::topic::PublicationBuiltinTopicData;

namespace {

// The publication as SEDP announces it.
DdsResult<PublicationBuiltinTopicData> publication_data(const qos::DataWriterQos& writer_qos,
                                                        const Publisher& publisher,
                                                        const topic::Topic& topic,
                                                        const types::Guid& guid,
                                                        const xtypes::TypeSupport& support) {
  auto publisher_qos = publisher.qos_arc();
  if (!publisher_qos) return tl::unexpected(publisher_qos.error());
  auto topic_qos = topic.qos_arc();
  if (!topic_qos) return tl::unexpected(topic_qos.error());
  auto data = PublicationBuiltinTopicData::from_qos(writer_qos, **publisher_qos, **topic_qos);
  data.topic_name = topic.get_name();
  data.type_name = topic.get_type_name();
  data.endpoint_guid = guid;
  data.key = zorvane::builtin::parameter_list::BuiltinTopicKey::from_guid(guid);
  data.participant_key = data.key;
  data.type_identifier = support.type_identifier();
  data.type_object = support.type_object();
  const xtypes::TypeObjectPairs objects = support.collect_type_objects();
  data.type_information = xtypes::TypeInformation::from_type_objects(objects);
  return data;
}

}  // namespace

bool DataWriter::LifecycleRules::rtps_endpoint_alive(const DataWriter& writer) {
  return writer.get_rtps_writer().has_value();
}

DdsResult<void> DataWriter::enable() { return Lifecycle::enable(*this); }

DdsResult<void> DataWriter::enable_rtps() {
  auto publisher = get_publisher();
  if (!publisher) return tl::unexpected(publisher.error());
  auto participant = (*publisher)->writer_participant();
  if (!participant) return tl::unexpected(participant.error());
  auto topic = get_topic();
  if (!topic) return tl::unexpected(topic.error());
  if (is_deleted()) return fail(DdsError::Kind::AlreadyDeleted);
  auto data = publication_data(*qos_.load(), **publisher, **topic, guid_, *type_support_);
  if (!data) return tl::unexpected(data.error());

  // Without a registry the types are only announced, not kept for type lookup.
  if (auto rtps_participant = (*participant)->get_rtps_participant()) {
    const xtypes::TypeObjectPairs objects = type_support_->collect_type_objects();
    xtypes::register_type_objects(*(*rtps_participant)->type_registry(), objects);
  }

  std::weak_ptr<DataWriter> weak = weak_from_this();
  auto status = std::make_shared<const rtps::entities::endpoint::StatusCallback>(
      [weak](std::uint32_t kind, rtps::entities::endpoint::StatusSnapshot snapshot) {
        if (auto writer = weak.lock()) writer->raise_status(kind, std::move(snapshot));
      });
  auto made = (*participant)->use_dcps_bridge([&](rtps::dcps_bridge::DcpsBridge& bridge) {
    return bridge.create_writer(*data, std::move(status));
  });
  if (!made) return tl::unexpected(made.error());
  const std::shared_ptr<rtps::entities::writer::RtpsWriter> created = std::move(*made);
  {
    auto history = history_->lock();
    history->set_rtps_writer(rtps_writer_side(created));
    // Writes read it without a lock once the writer counts as enabled: it changes only before
    // (a remake after a failed enable), never under an enabled writer's writes.
    if (enabled_pool_ != history->pool()) enabled_pool_ = history->pool();
  }
  auto* stateful = dynamic_cast<rtps::entities::writer::StatefulWriter*>(created.get());
  rtps_writer_.publish(RtpsWriterSlot{created, stateful});

  // A reliable keep-all writer hears of acknowledgements: its blocked writes wait for them,
  // and a volatile one lets go of what every reader acknowledged (no reader can ask for it
  // again), so that its memory stays bounded.
  const auto current = qos_.load();
  if (stateful && current->history.kind.is_keep_all() &&
      current->reliability.kind == qos::ReliabilityQosPolicyKind::Reliable) {
    stateful->set_history_limit(history_->lock()->waiting_limit());
    const bool drop_acked = current->durability.kind == qos::DurabilityQosPolicyKind::Volatile;
    std::weak_ptr<HistoryCell> cell = history_;
    // The history keeps its signal for its life, remade or not.
    const std::shared_ptr<AckSignal> busy_signal = history_->lock()->ack_signal();
    stateful->set_all_acked_callback([cell, drop_acked, busy_signal](types::SequenceNumber sn) {
      const auto history = cell.lock();
      if (!history) return true;
      auto locked = history->try_lock();
      if (!locked) {
        // Busy, most often with a write on its way out, which asks again once it let go. A
        // write deciding to wait for room is woken to look at the acknowledgements itself.
        busy_signal->notify();
        return false;
      }
      if (drop_acked) (void)(*locked)->remove_changes_up_to(sn);
      const std::shared_ptr<AckSignal> signal = (*locked)->ack_signal();
      locked.reset();
      signal->notify();
      return true;
    });
  }
  return {};
}

DdsResult<void> DataWriter::announce(const qos::DataWriterQos& qos) {
  auto publisher = get_publisher();
  if (!publisher) return tl::unexpected(publisher.error());
  auto topic = get_topic();
  if (!topic) return tl::unexpected(topic.error());
  auto data = publication_data(qos, **publisher, **topic, guid_, *type_support_);
  if (!data) return tl::unexpected(data.error());
  auto writer = get_rtps_writer();
  if (!writer) return tl::unexpected(writer.error());
  if (auto stored = (*writer)->set_publication_data(*data); !stored) {
    return fail_with(stored.error().message());
  }
  auto participant = (*publisher)->writer_participant();
  if (!participant) return tl::unexpected(participant.error());
  // Matching again may raise statuses under the bridge lock: they run once it is released.
  utils::notify::DeferredCalls deferred;
  return (*participant)->use_dcps_bridge([&](rtps::dcps_bridge::DcpsBridge& bridge) {
    return bridge.announce_writer(*writer, std::move(*data));
  });
}

}  // namespace zorvane::dcps::publication
