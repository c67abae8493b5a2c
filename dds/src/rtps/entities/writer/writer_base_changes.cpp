/*
 * Numbers a writer's changes and builds them. Both ways of making a change draw a number from one
 * atomic counter and end in `build_change`, which adds the writer's GUID and size limits. Nothing
 * is stored or sent here: the caller gets the change back and passes it on.
 */
#include <utility>

#include "common/fragment_size.hpp"
#include "rtps/entities/writer/writer_base.hpp"

namespace zorvane::rtps::entities::writer {

types::SequenceNumber WriterBase::next_sequence_number() {
  // `fetch_add` returns the value before the addition, hence the + 1: the first call turns 0 into
  // 1 and returns 1. Concurrent callers get different numbers.
  return types::SequenceNumber::from_value(last_change_sequence_number_.fetch_add(1) + 1);
}

// The last number handed out, 0 before the first; its change may still be under construction in
// another thread.
types::SequenceNumber WriterBase::last_change_sequence_number() const {
  return types::SequenceNumber::from_value(last_change_sequence_number_.load());
}

history::CacheChange WriterBase::build_change(
    history::ChangeKind kind, types::SequenceNumber sn, std::span<const std::uint8_t> payload,
    const types::InstanceHandle& instance_handle,
    std::optional<types::RtpsTime> source_timestamp) const {
  // The QoS value is normalised here as well, so a writer built with an out-of-range size
  // still cuts long payloads into pieces a message can carry.
  const std::uint32_t frag_size = common::writer_fragment_size(fragment_size_);
  // `fragment_size()` still answers the configured value, which can differ from `frag_size`.
  return history::CacheChange(kind, guid_, instance_handle, sn, payload, source_timestamp,
                              max_message_size_, frag_size);
}

history::CacheChange WriterBase::new_change(history::ChangeKind kind,
                                            std::span<const std::uint8_t> payload,
                                            const types::InstanceHandle& instance_handle,
                                            std::optional<types::RtpsTime> source_timestamp) {
  return build_change(kind, next_sequence_number(), payload, instance_handle, source_timestamp);
}

history::CacheChange WriterBase::new_change_with(history::ChangeKind kind,
                                                 const types::InstanceHandle& instance_handle,
                                                 std::optional<types::RtpsTime> source_timestamp,
                                                 const PayloadProducer& producer) {
  // The number is drawn first because the producer is given it along with the GUID. If the
  // producer throws, the number stays used and leaves a gap.
  const types::SequenceNumber sn = next_sequence_number();
  const std::vector<std::uint8_t> payload = producer(guid_, sn);
  return build_change(kind, sn, payload, instance_handle, source_timestamp);
}

}  // namespace zorvane::rtps::entities::writer
