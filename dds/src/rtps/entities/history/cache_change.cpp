/*
 * Builds, refills and prints the record of one sample, keeping its fragment numbers in step with
 * its payload. The constructor copies the bytes in and splits them at once. A reused record goes
 * through `reset`, gets its bytes, for instance through `data_mut`, and then needs
 * `update_fragmentation`, since writing the buffer recomputes nothing. No lock is taken here, so
 * filling has to end before the record is shared.
 */
#include "rtps/entities/history/cache_change.hpp"

#include <numeric>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "fatal.hpp"

namespace zorvane::rtps::entities::history {

CacheChange::CacheChange(ChangeKind kind, const types::Guid& writer_guid,
                         const types::InstanceHandle& instance_handle,
                         types::SequenceNumber sequence_number,
                         std::span<const std::uint8_t> payload,
                         std::optional<types::RtpsTime> source_timestamp,
                         std::uint32_t max_message_size, std::uint32_t fragment_size)
    : kind(kind),
      writer_guid(writer_guid),
      sequence_number(sequence_number),
      data_payload{DataPayload::Owned(payload.begin(), payload.end())},
      instance_handle(instance_handle),
      source_timestamp(source_timestamp) {
  // Runs once the payload is in place, because it reads the payload's size. `fragment_size` here
  // is the parameter, which hides the member of that name.
  update_fragmentation(max_message_size, fragment_size);
}

// A reused record still holds its last sample, so a field missing from this list would leak into
// the next one.
void CacheChange::reset(ChangeKind new_kind, const types::Guid& new_writer_guid,
                        const types::InstanceHandle& new_instance_handle,
                        types::SequenceNumber new_sequence_number,
                        std::optional<types::RtpsTime> new_source_timestamp) {
  kind = new_kind;
  writer_guid = new_writer_guid;
  instance_handle = new_instance_handle;
  sequence_number = new_sequence_number;
  source_timestamp = new_source_timestamp;
  writer_ownership_strength.reset();
  presentation_info = {};
  reception_timestamp.reset();
  lifespan_duration.reset();
  fragmented = false;
  total_fragments = 0;
  fragment_size = 0;
  fragment_set.clear();
  // Either branch leaves the owned form, which `data_mut` requires; clearing rather than replacing
  // the vector saves an allocation for the next sample.
  if (auto* owned = std::get_if<DataPayload::Owned>(&data_payload.value)) {
    owned->clear();
  } else {
    data_payload.value = DataPayload::Owned{};
  }
}

serialize::SharedBytes CacheChange::data_bytes() const {
  if (const auto* shared = std::get_if<DataPayload::Shared>(&data_payload.value)) return *shared;
  return serialize::SharedBytes::copy_of(data_payload.bytes());
}

// The reference lasts only while the payload keeps its owned form: assigning another payload
// destroys the vector.
std::vector<std::uint8_t>& CacheChange::data_mut() {
  auto* owned = std::get_if<DataPayload::Owned>(&data_payload.value);
  if (owned == nullptr) {
    fatal("internal error: entered unreachable code: data_mut called on shared payload");
  }
  return *owned;
}

// With a limit of 1400 and pieces of 1000, 2500 bytes give (2500 + 999) / 1000 = 3 fragments,
// numbered 1, 2, 3, the last holding 500 bytes. A payload of exactly 1400 stays whole.
void CacheChange::update_fragmentation(std::uint32_t max_message_size,
                                       std::uint32_t new_fragment_size) {
  fragment_set.clear();
  const std::size_t length = data_payload.size();
  if (max_message_size != 0 && new_fragment_size != 0 && length > max_message_size) {
    fragmented = true;
    // Set before the count, which divides by the member: it may still be 0 from `reset`.
    fragment_size = new_fragment_size;
    total_fragments = static_cast<std::uint32_t>((length + fragment_size - 1) / fragment_size);
    fragment_set.resize(total_fragments);
    std::iota(fragment_set.begin(), fragment_set.end(), 1u);
  } else {
    fragmented = false;
    total_fragments = 0;
    fragment_size = 0;
  }
}

std::string_view debug_string(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::Alive:
      return "Alive";
    case ChangeKind::AliveFiltered:
      return "AliveFiltered";
    case ChangeKind::NotAliveDisposed:
      return "NotAliveDisposed";
    case ChangeKind::NotAliveUnregistered:
      return "NotAliveUnregistered";
    case ChangeKind::NotAliveDisposedUnregistered:
      return "NotAliveDisposedUnregistered";
  }
  // Reached only by a value that matches no enumerator.
  return "Alive";
}

// The span borrows the payload's memory, so it must not outlive the payload or a change to it.
std::span<const std::uint8_t> DataPayload::bytes() const {
  if (const auto* shared = std::get_if<Shared>(&value)) return shared->view();
  return std::get<Owned>(value);
}

// Prints the whole payload in decimal: owned bytes 1 and 255 give "Owned([1, 255])".
std::string debug_string(const DataPayload& payload) {
  return fmt::format("{}([{}])", payload.is_shared() ? "Shared" : "Owned",
                     fmt::join(payload.bytes(), ", "));
}

namespace {

// `show` may return anything fmt can format: a strength of 5 gives "Some(5)".
template <class T, class Show>
std::string optional_text(const std::optional<T>& value, Show show) {
  return value ? fmt::format("Some({})", show(*value)) : std::string("None");
}

std::string time_text(const types::RtpsTime& t) {
  return fmt::format("RtpsTime {{ seconds: {}, fraction: {} }}", t.seconds, t.fraction);
}

// Gives the overloaded `debug_string` a single signature, so that it can be passed as `show`.
std::string sn_text(const types::SequenceNumber& sn) { return types::debug_string(sn); }

}  // namespace

std::string debug_string(const CacheChange& change) {
  const auto& info = change.presentation_info;
  // Arguments match placeholders by position, so both must change together. Doubled braces print
  // one, so fragments 1 and 2 appear as "{1, 2}".
  return fmt::format(
      "CacheChange {{ kind: {}, writer_guid: {}, sequence_number: {}, data_payload: {}, "
      "presentation_info: PresentationInfo {{ coherent_set: {}, group_seq_num: {}, "
      "group_coherent_set: {} }}, instance_handle: {}, source_timestamp: {}, "
      "reception_timestamp: {}, fragmented: {}, fragment_set: {{{}}}, total_fragments: {}, "
      "fragment_size: {}, writer_ownership_strength: {}, lifespan_duration: {} }}",
      debug_string(change.kind), types::debug_string(change.writer_guid),
      types::debug_string(change.sequence_number), debug_string(change.data_payload),
      optional_text(info.coherent_set, sn_text), optional_text(info.group_seq_num, sn_text),
      optional_text(info.group_coherent_set, sn_text), types::debug_string(change.instance_handle),
      optional_text(change.source_timestamp, time_text),
      optional_text(change.reception_timestamp, time_text), change.fragmented,
      fmt::join(change.fragment_set, ", "), change.total_fragments, change.fragment_size,
      optional_text(change.writer_ownership_strength, [](std::int32_t v) { return v; }),
      optional_text(change.lifespan_duration,
                    [](const auto& d) { return infrastructure::debug_string(d); }));
}

}  // namespace zorvane::rtps::entities::history
