#include "rtps/entities/writer/stateless_writer.hpp"

#include <utility>

namespace zorvane::rtps::entities::writer {

StatelessWriter::StatelessWriter(
    const types::Guid& guid, std::vector<types::Locator> unicast_locator_list,
    std::vector<types::Locator> multicast_locator_list, endpoint::ReliabilityKind reliability_level,
    types::TopicKind topic_kind, const types::EntityId& entity_id, bool push_mode,
    std::int32_t heartbeat_period_seconds, std::uint32_t heartbeat_period_fraction,
    std::int32_t fragment_size, std::shared_ptr<const endpoint::StatusCallback> status_listener,
    zorvane::common::builtin::topic::PublicationBuiltinTopicData publication_data,
    std::weak_ptr<writer::WriterHistoryOwner> owner)
    : WriterBase("stateless_writer", guid, std::move(unicast_locator_list),
                 std::move(multicast_locator_list), reliability_level, topic_kind, entity_id,
                 fragment_size, std::move(status_listener), std::move(publication_data),
                 std::move(owner)),
      reader_locators_(std::make_shared<zorvane::common::Mutexed<std::vector<ReaderLocator>>>()),
      heartbeat_period_{heartbeat_period_seconds, heartbeat_period_fraction},
      push_mode_(push_mode) {}

std::string StatelessWriter::debug_string() const {
  return "StatelessWriter: " + types::debug_string(guid());
}

bool StatelessWriter::wait_for_acknowledgments(const dcps::infrastructure::Duration&) {
  return true;
}

bool StatelessWriter::assert_liveliness() { return true; }

}  // namespace zorvane::rtps::entities::writer
