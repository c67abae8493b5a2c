#pragma once

#include <utility>

#include "builtin/topic/publication_builtin_topic_data.hpp"
#include "types/guid.hpp"
#include "types/sequence_number.hpp"

namespace zorvane::rtps::entities::reader {

// A best-effort reader's record of one matched remote writer: no repair bookkeeping, only the
// lowest sequence number still accepted, so the reader takes gaps but never goes back.
class MatchedWriterInfo {
 public:
  MatchedWriterInfo(types::Guid remote_writer_guid,
                    zorvane::builtin::topic::PublicationBuiltinTopicData publication_data)
      : publication_data_(std::move(publication_data)), remote_writer_guid_(remote_writer_guid) {}

  const types::Guid& remote_writer_guid() const { return remote_writer_guid_; }
  // The remote writer's discovery data, as `matched_publication_data` answers it.
  const zorvane::builtin::topic::PublicationBuiltinTopicData& publication_data() const {
    return publication_data_;
  }
  void set_publication_data(zorvane::builtin::topic::PublicationBuiltinTopicData data) {
    publication_data_ = std::move(data);
  }

  // Whether a change numbered `sn` is taken; a taken one moves `expected_sn` past it. The
  // start value is below every number a writer uses, so the first change is always taken.
  bool accept(types::SequenceNumber sn) {
    if (sn < expected_sn) return false;
    expected_sn = sn + 1;
    return true;
  }

  types::SequenceNumber expected_sn = types::SEQUENCENUMBER_UNKNOWN;

 private:
  zorvane::builtin::topic::PublicationBuiltinTopicData publication_data_;
  types::Guid remote_writer_guid_;
};

}  // namespace zorvane::rtps::entities::reader
