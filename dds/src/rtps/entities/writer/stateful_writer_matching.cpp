#include <algorithm>
#include <utility>

#include "rtps/entities/writer/stateful_writer.hpp"

namespace zorvane::rtps::entities::writer {

namespace {

auto by_guid(const common::Guid& guid) {
  return [&guid](const ReaderProxy& proxy) { return proxy.remote_reader_guid == guid; };
}

}  // namespace

bool StatefulWriter::matched_reader_add(ReaderProxy proxy) {
  auto readers = matched_readers_->lock();
  if (std::ranges::any_of(*readers, by_guid(proxy.remote_reader_guid))) return false;
  readers->push_back(std::move(proxy));
  return true;
}

std::optional<ReaderProxy> StatefulWriter::matched_reader_lookup(const common::Guid& reader) const {
  auto readers = matched_readers_->lock();
  auto it = std::ranges::find_if(*readers, by_guid(reader));
  if (it == readers->end()) return std::nullopt;
  return *it;
}

bool StatefulWriter::has_matched_reader(const common::Guid& reader) const {
  auto readers = matched_readers_->lock();
  return std::ranges::any_of(*readers, by_guid(reader));
}

std::vector<common::Guid> StatefulWriter::matched_reader_guids() const {
  auto readers = matched_readers_->lock();
  std::vector<common::Guid> guids;
  guids.reserve(readers->size());
  for (const auto& proxy : *readers) guids.push_back(proxy.remote_reader_guid);
  return guids;
}

RtpsResult<zorvane::common::builtin::topic::SubscriptionBuiltinTopicData>
StatefulWriter::matched_subscription_data(const common::Guid& reader) const {
  auto readers = matched_readers_->lock();
  auto it = std::ranges::find_if(*readers, by_guid(reader));
  if (it == readers->end()) return rtps_fail(RtpsErrorCode::MatchedEntityNotFound, "");
  return it->subscription_data;
}

RtpsResult<bool> StatefulWriter::matched_reader_remove(const common::Guid& reader) {
  {
    auto readers = matched_readers_->lock();
    auto it = std::ranges::find_if(*readers, by_guid(reader));
    if (it == readers->end()) return false;
    // The last proxy takes the removed one's place.
    if (it != readers->end() - 1) *it = std::move(readers->back());
    readers->pop_back();
  }
  // Reported with the list unlocked, so the listener may query this writer.
  update_publication_matched(-1, common::InstanceHandle::from_guid(reader));
  notify_all_acked();
  return true;
}

}  // namespace zorvane::rtps::entities::writer
