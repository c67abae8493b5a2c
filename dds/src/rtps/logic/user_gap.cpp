// GAP of remote writers for local reliable readers: the numbers it names will never come.

#include <vector>

#include "rtps/entities/reader/stateful_reader.hpp"
#include "rtps/logic/user_logic.hpp"
#include "rtps/logic/user_reception_internal.hpp"
#include "rtps/messages/submessages/gap.hpp"

namespace zorvane::rtps::logic {

// The returned pointers own nothing, so `readers` must outlive them. Stateless readers and those
// not matched with `writer` are left out; an empty result just gives the caller nothing to loop
// over.
std::vector<entities::reader::StatefulReader*> reliable_readers_of(const ScopedReaders& readers,
                                                                   const types::Guid& writer) {
  std::vector<entities::reader::StatefulReader*> out;
  for (const auto& reader : readers.readers()) {
    auto* stateful = reader->as_stateful();
    if (stateful != nullptr && stateful->has_matched_writer(writer)) out.push_back(stateful);
  }
  return out;
}

RtpsResult<void> UserLogic::handle_gap(const MessageHeader& header,
                                       const messages::submessages::Gap& gap) {
  // The range gap_start .. base - 1 must not run backwards.
  if (gap.gap_list.bitmap_base < gap.gap_start) {
    // Start 5 with base 5 passes as an empty range; start 5 with base 4 fails here, before any
    // reader is looked up.
    return rtps_fail(RtpsErrorCode::InvalidSubmessageBody, "GAP list base lies below gapStart");
  }
  const types::Guid writer{header.guid_prefix, gap.writer_id};
  auto found = find_readers(writer, gap.reader_id);
  if (!found) return tl::unexpected(std::move(found.error()));
  const ScopedReaders readers(std::move(*found));
  for (auto* reader : reliable_readers_of(readers, writer)) {
    // The first failure ends the loop, so readers later in the list are not given this GAP.
    if (auto done = reader->process_gap(writer, gap); !done) return done;
  }
  return {};
}

}  // namespace zorvane::rtps::logic
