// DATA_FRAG of remote writers: each local reader rebuilds its own copy of the sample in the
// participant's fragment store, a reliable reader's writer proxy learns which fragments came,
// and a complete sample is delivered as a DATA would be.

#include <utility>
#include <vector>

#include "rtps/entities/reader/stateful_reader.hpp"
#include "rtps/logic/fragment_store.hpp"
#include "rtps/logic/user_logic.hpp"
#include "rtps/logic/user_reception_internal.hpp"

namespace zorvane::rtps::logic {

namespace {

using entities::reader::StatefulReader;
using entities::reader::WriterProxy;

// The partial fragment records of evicted buffers are emptied, so that NACK_FRAG and repairs
// ask for every fragment again.
void forget_evicted(UserLogic& logic, const std::vector<FragmentKey>& evicted) {
  for (const FragmentKey& key : evicted) {
    auto found = logic.find_readers(key.writer, key.reader);
    if (!found) continue;
    const ScopedReaders readers(std::move(*found));
    for (auto* reader : reliable_readers_of(readers, key.writer)) {
      reader->with_matched_writer(key.writer,
                                  [&](WriterProxy& proxy) { proxy.reset_fragments(key.sn); });
    }
  }
}

}  // namespace

RtpsResult<void> receive_data_frag(UserLogic& logic, const MessageHeader& header,
                                   const messages::submessages::SubmessageHeader& sub,
                                   const messages::submessages::DataFrag& frag,
                                   const messages::ReceiverState& state) {
  const types::Guid writer{header.guid_prefix, frag.writer_id};
  auto found = logic.find_readers(writer, frag.reader_id);
  if (!found) return tl::unexpected(std::move(found.error()));
  if (found->empty()) return {};
  const ScopedReaders readers(std::move(*found));

  std::vector<FragmentKey> keys;
  keys.reserve(readers.readers().size());
  for (const auto& reader : readers.readers()) {
    keys.push_back({writer, reader->guid().entity_id, frag.writer_sn});
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    auto& reader = *readers.readers()[i];
    auto* stateful = reader.as_stateful();
    // A repair of a sample already taken in must not open a buffer that never completes.
    bool settled = false;
    if (stateful != nullptr) {
      stateful->with_matched_writer(
          writer, [&](const WriterProxy& proxy) { settled = proxy.is_settled(frag.writer_sn); });
    }
    if (settled) continue;
    FragmentOffer offer = logic.fragment_store().offer(
        keys[i], frag, sub.is_little_endian(), timestamp_of(state), reader.max_sample_size(), keys);
    forget_evicted(logic, offer.evicted);
    if (stateful != nullptr && (offer.buffered || offer.completed) && !offer.accepted.empty()) {
      stateful->with_matched_writer(writer, [&](WriterProxy& proxy) {
        proxy.record_received_fragments(frag.writer_sn, offer.total_fragments, offer.accepted);
        if (offer.completed) proxy.complete_fragments(frag.writer_sn);
      });
    }
    if (!offer.completed) continue;
    CompletedSample& sample = *offer.completed;
    // Without any INFO_TS the sample still goes, only without a source time: a reliable
    // stream must not stall on a writer that sends none.
    auto change = received_change(writer, frag.writer_sn, sample.payload, sample.inline_qos,
                                  sample.little_endian, sample.source_timestamp);
    deliver_received_change(
        reader, std::move(change),
        entities::reader::FragmentBookkeeping{
            .fragments = {}, .total_fragments = sample.total_fragments, .complete = true});
  }
  return {};
}

RtpsResult<void> UserLogic::handle_data_frag(const MessageHeader& header,
                                             const messages::submessages::DataFrag& data_frag,
                                             const messages::ReceiverState& state) {
  // Without its submessage header the inline QoS is read in the order our writers use.
  const messages::submessages::SubmessageHeader sub{messages::submessages::DATA_FRAG,
                                                    messages::submessages::kEndiannessFlag, 0};
  return receive_data_frag(*this, header, sub, data_frag, state);
}

}  // namespace zorvane::rtps::logic
