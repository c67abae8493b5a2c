#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "builtin/topic/publication_builtin_topic_data.hpp"
#include "common/mutexed.hpp"
#include "rtps/entities/reader/reader_core.hpp"

namespace zorvane::rtps::entities::reader {

// The record of `writer` in `records`, or the end.
template <class Record>
auto find_writer(std::vector<Record>& records, const types::Guid& writer) {
  return std::find_if(records.begin(), records.end(), [&writer](const Record& record) {
    return record.remote_writer_guid() == writer;
  });
}

// What a received change takes from the announcement kept in a writer's record.
template <class Record>
WriterDeliveryTerms delivery_terms_of(const Record& record) {
  const auto& data = record.publication_data();
  return WriterDeliveryTerms{data.ownership_strength.value, data.lifespan.duration};
}

// The reader core with its list of matched-writer records (writer proxies for the reliable
// reader, light records for the best-effort one). A record answers `remote_writer_guid()`,
// unique within the list, and `publication_data()`, the writer's.
template <class Record>
class MatchingReader : public ReaderCore {
 public:
  // False, and the record dropped, when the writer is matched already; the list keeps
  // insertion order. The statuses are left to the caller.
  bool matched_writer_add(Record record) {
    auto records = matched_writers_->lock();
    if (find_writer(*records, record.remote_writer_guid()) != records->end()) return false;
    records->push_back(std::move(record));
    routes_changed();
    return true;
  }

  // An independent copy of the writer's record.
  std::optional<Record> matched_writer_lookup(const types::Guid& writer) const {
    auto records = matched_writers_->lock();
    auto found = find_writer(*records, writer);
    if (found == records->end()) return std::nullopt;
    return *found;
  }

  // Replaces the discovery data kept in the writer's record; false when it is not matched.
  bool replace_matched_publication_data(const types::Guid& writer,
                                        zorvane::builtin::topic::PublicationBuiltinTopicData data) {
    return with_matched_writer(
        writer, [&](Record& record) { record.set_publication_data(std::move(data)); });
  }

  // Runs `act` on the record of `writer` under the matched writers' lock; false (and `act` not
  // run) when the writer is not matched. `act` must be brief and must not call back into the
  // reader.
  template <class Act>
  bool with_matched_writer(const types::Guid& writer, Act&& act) {
    auto records = matched_writers_->lock();
    auto found = find_writer(*records, writer);
    if (found == records->end()) return false;
    act(*found);
    return true;
  }

  // Runs `act` on the record of every writer of participant `prefix`, in matched order, under
  // the matched writers' lock; answers how many it ran on. The same rules as
  // `with_matched_writer`.
  template <class Act>
  std::size_t with_matched_writers_of(const types::GuidPrefix& prefix, Act&& act) {
    std::size_t acted = 0;
    auto records = matched_writers_->lock();
    for (Record& record : *records) {
      if (record.remote_writer_guid().prefix != prefix) continue;
      act(record);
      ++acted;
    }
    return acted;
  }

  void join_routes(std::shared_ptr<std::atomic<std::uint64_t>> epoch) override {
    auto records = matched_writers_->lock();
    route_epoch_ = std::move(epoch);
  }

  bool has_matched_writer(const types::Guid& writer) const override {
    auto records = matched_writers_->lock();
    return find_writer(*records, writer) != records->end();
  }

  std::vector<types::Guid> matched_writer_guids() const override {
    std::vector<types::Guid> guids;
    auto records = matched_writers_->lock();
    guids.reserve(records->size());
    for (const Record& record : *records) guids.push_back(record.remote_writer_guid());
    return guids;
  }

  RtpsResult<zorvane::builtin::topic::PublicationBuiltinTopicData> matched_publication_data(
      const types::Guid& writer) const override {
    auto records = matched_writers_->lock();
    auto found = find_writer(*records, writer);
    if (found == records->end()) return rtps_fail(RtpsErrorCode::MatchedEntityNotFound, "");
    return found->publication_data();
  }

  std::optional<WriterDeliveryTerms> matched_writer_delivery_terms(
      const types::Guid& writer) const override {
    auto records = matched_writers_->lock();
    auto found = find_writer(*records, writer);
    if (found == records->end()) return std::nullopt;
    return delivery_terms_of(*found);
  }

  // The last record takes the removed one's place (the order of the others is not kept); the
  // removed record goes once the list's lock is released, then the writer's pending coherent
  // set is dropped and the match count lowered.
  RtpsResult<bool> matched_writer_remove(const types::Guid& writer) override {
    std::optional<Record> removed;
    {
      auto records = matched_writers_->lock();
      auto found = find_writer(*records, writer);
      if (found == records->end()) return false;
      removed = std::move(*found);
      if (found != std::prev(records->end())) *found = std::move(records->back());
      records->pop_back();
      routes_changed();
    }
    removed.reset();
    writer_unmatched(writer);
    return true;
  }

  // Drops the records of every writer of participant `prefix`, the others keeping their order,
  // without touching the statuses; answers how many went. The records are released after the
  // list's lock.
  std::size_t drop_writers_of(const types::GuidPrefix& prefix) {
    std::vector<Record> dropped;
    auto records = matched_writers_->lock();
    auto kept = std::stable_partition(records->begin(), records->end(), [&](const Record& record) {
      return record.remote_writer_guid().prefix != prefix;
    });
    dropped.assign(std::make_move_iterator(kept), std::make_move_iterator(records->end()));
    records->erase(kept, records->end());
    if (!dropped.empty()) routes_changed();
    records.unlock();
    return dropped.size();
  }

 protected:
  using ReaderCore::ReaderCore;

  std::shared_ptr<common::Mutexed<std::vector<Record>>> matched_writers_ =
      std::make_shared<common::Mutexed<std::vector<Record>>>();

 private:
  // Tells the store's routes, with the matched writers' lock held, that they changed.
  void routes_changed() {
    if (route_epoch_) route_epoch_->fetch_add(1);
  }

  // Set when the reader is stored; guarded by the matched writers' lock.
  std::shared_ptr<std::atomic<std::uint64_t>> route_epoch_;
};

}  // namespace zorvane::rtps::entities::reader
