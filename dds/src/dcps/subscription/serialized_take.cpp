// The serialized read and take: payloads handed out as they were stored less the padding their
// encapsulation counts, one call for many samples and one for a single sample into a caller's
// buffer.

#include "dcps/subscription/sample_access_internal.hpp"
#include "serialize/cdr/encapsulation.hpp"

namespace zorvane::dcps::subscription {

using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::fail;
using rtps::entities::history::SharedCacheChange;
using types::InstanceHandle;

namespace {

// The payload without the padding its encapsulation's options count (their two low bits): a
// peer pads a payload to whole 4-byte words and says so there, and the reader hands back what
// its writer gave. Only a known encapsulation of whole words, with a body at least that long,
// loses anything.
serialize::SharedBytes without_padding(serialize::SharedBytes payload) {
  const std::size_t size = payload.size();
  if (size % 4 != 0 || !serialize::cdr::known_encapsulation(payload.view())) return payload;
  const std::size_t padding = payload[3] & 0x3u;
  if (padding == 0 || size - serialize::cdr::kEncapsulationHeaderSize < padding) return payload;
  return payload.slice(0, size - padding);
}

}  // namespace

DdsResult<DataReader::SerializedOutcome> DataReader::read_or_take_serialized(
    std::int32_t max_samples, const StateList& sample_states, const StateList& view_states,
    const StateList& instance_states, bool take, std::optional<std::size_t> buffer_capacity,
    std::optional<InstanceHandle> instance) {
  if (auto readable = check_readable(); !readable) return tl::unexpected(readable.error());
  if (max_samples == 0) return fail(DdsError::Kind::BadParameter);
  if (instance && instance->is_nil()) return fail(DdsError::Kind::BadParameter);
  std::lock_guard access(access_lock_);
  if (auto cleared = set_data_available_changed(false); !cleared) {
    return tl::unexpected(cleared.error());
  }
  std::int32_t remaining = sample_limit_of(max_samples);
  std::vector<SerializedSample> entries;
  std::vector<SharedCacheChange> taken;
  std::optional<BufferTooSmall> too_small;
  const Selection selection{sample_states, view_states, instance_states, instance};
  auto snapshot = walk_selection(
      selection, remaining,
      [&](const SharedCacheChange& change, infrastructure::SampleStateKind state,
          const InstanceInfo& info) -> DdsResult<bool> {
        auto sample = change_to_sample(change, change->instance_handle, state, info);
        if (!sample) return tl::unexpected(std::move(sample.error()));
        // The stored bytes of every kind, a dispose's too.
        serialize::SharedBytes data =
            without_padding(sample->data ? std::move(*sample->data) : change->data_bytes());
        // Only data has to fit: a dispose is handed out whatever its payload.
        const std::size_t size = data.size();
        if (sample->info.valid_data && buffer_capacity && size > *buffer_capacity) {
          too_small = BufferTooSmall{.needed = size};
          remaining = 0;
          return false;
        }
        if (take) {
          taken.push_back(change);
        } else {
          (void)mark_sample_read(change->writer_guid, change->sequence_number);
        }
        entries.push_back({.data = std::move(data), .info = sample->info});
        return true;
      },
      [&](std::size_t most) {
        entries.reserve(most);
        if (take) taken.reserve(most);
      });
  // Out of the history together once the walk is over; the walk skips what it visited.
  remove_from_history(taken);
  if (!snapshot) {
    (void)finish_read_or_take(taken, {});
    return tl::unexpected(snapshot.error());
  }
  if (too_small) {
    if (auto refreshed = refresh_read_conditions(); !refreshed) {
      log_failed_refresh(refreshed.error());
    }
    return *too_small;
  }

  auto reports = collect_pending_notifications(*snapshot, sample_states, view_states,
                                               instance_states, instance, remaining);
  if (!reports) return tl::unexpected(reports.error());
  for (auto& info : *reports) entries.push_back({.data = {}, .info = info});

  return conclude_read_or_take(std::move(entries), taken);
}

DdsResult<DataReader::OneSerializedOutcome> DataReader::read_or_take_one_serialized(
    const StateList& sample_states, const StateList& view_states, const StateList& instance_states,
    bool take, std::size_t buffer_capacity) {
  auto outcome = read_or_take_serialized(1, sample_states, view_states, instance_states, take,
                                         buffer_capacity, std::nullopt);
  if (!outcome) return tl::unexpected(outcome.error());
  if (const auto* too_small = std::get_if<BufferTooSmall>(&*outcome)) return *too_small;
  auto& samples = std::get<std::vector<SerializedSample>>(*outcome);
  if (samples.empty()) return fail(DdsError::Kind::NoData);
  return std::move(samples.front());
}

}  // namespace zorvane::dcps::subscription
