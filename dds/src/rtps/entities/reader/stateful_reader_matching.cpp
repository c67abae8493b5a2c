// Matching: the reader's writer proxies as endpoint discovery adds, looks up and removes them.

#include <algorithm>
#include <utility>

#include "rtps/entities/reader/stateful_reader.hpp"

namespace zorvane::rtps::entities::reader {
namespace {

auto with_guid(const common::Guid& writer) {
  return [&writer](const WriterProxy& proxy) { return proxy.remote_writer_guid() == writer; };
}

}  // namespace

bool StatefulReader::matched_writer_add(WriterProxy proxy) {
  proxy.set_held_limit(held_limit_);
  // Lost samples are the reader's to report, whoever built the proxy.
  if (!proxy.status_listener) proxy.status_listener = status_listener_;
  auto writers = matched_writers_->lock();
  if (std::any_of(writers->begin(), writers->end(), with_guid(proxy.remote_writer_guid()))) {
    return false;
  }
  writers->push_back(std::move(proxy));
  return true;
}

std::optional<WriterProxy> StatefulReader::matched_writer_lookup(const common::Guid& writer) const {
  auto writers = matched_writers_->lock();
  auto found = std::find_if(writers->begin(), writers->end(), with_guid(writer));
  if (found == writers->end()) return std::nullopt;
  return *found;
}

bool StatefulReader::has_matched_writer(const common::Guid& writer) const {
  auto writers = matched_writers_->lock();
  return std::any_of(writers->begin(), writers->end(), with_guid(writer));
}

std::vector<common::Guid> StatefulReader::matched_writer_guids() const {
  std::vector<common::Guid> guids;
  auto writers = matched_writers_->lock();
  guids.reserve(writers->size());
  for (const WriterProxy& proxy : *writers) guids.push_back(proxy.remote_writer_guid());
  return guids;
}

RtpsResult<zorvane::common::builtin::topic::PublicationBuiltinTopicData>
StatefulReader::matched_publication_data(const common::Guid& writer) const {
  auto writers = matched_writers_->lock();
  auto found = std::find_if(writers->begin(), writers->end(), with_guid(writer));
  if (found == writers->end()) return rtps_fail(RtpsErrorCode::MatchedEntityNotFound, "");
  return found->publication_data;
}

RtpsResult<bool> StatefulReader::matched_writer_remove(const common::Guid& writer) {
  std::optional<WriterProxy> removed;
  {
    auto writers = matched_writers_->lock();
    auto found = std::find_if(writers->begin(), writers->end(), with_guid(writer));
    if (found == writers->end()) return false;
    // The last proxy takes the removed one's place; the order of the others is not kept.
    removed = std::move(*found);
    if (found != std::prev(writers->end())) *found = std::move(writers->back());
    writers->pop_back();
  }
  reader_cache_->lock()->drop_pending_coherent_set(writer);
  removed.reset();
  update_subscription_matched(-1, common::InstanceHandle::from_guid(writer));
  return true;
}

}  // namespace zorvane::rtps::entities::reader
