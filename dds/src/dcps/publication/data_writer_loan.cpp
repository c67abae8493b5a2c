// Loans of a data writer: a pooled change lent for the caller to serialize into, then
// committed.

#include <new>
#include <stdexcept>

#include "dcps/publication/data_writer.hpp"
#include "dcps/publication/write_time_internal.hpp"
#include "dcps/publication/writer_sample_checks_internal.hpp"

namespace zorvane::dcps::publication {

using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::fail;
using rtps::entities::history::ChangeKind;

DdsResult<CacheChange> DataWriter::prepare_serialized_write(std::size_t capacity) {
  if (auto writable = check_writable(); !writable) return tl::unexpected(writable.error());
  CacheChange change = history_->lock()->take_change();
  try {
    // The whole requested size is there to write into at once.
    auto& buffer = change.data_mut();
    buffer.clear();
    buffer.resize(capacity);
  } catch (const std::bad_alloc&) {
    return fail(DdsError::Kind::OutOfResources);
  } catch (const std::length_error&) {
    return fail(DdsError::Kind::OutOfResources);
  }
  return change;
}

DdsResult<void> DataWriter::commit_serialized_write(CacheChange change, std::size_t length) {
  std::vector<std::uint8_t> buffer = std::move(change.data_mut());
  if (length > buffer.capacity()) return fail(DdsError::Kind::BadParameter);
  auto now = current_time();
  if (!now) return tl::unexpected(now.error());
  if (auto writable = check_writable(); !writable) return writable;
  if (auto valid = check_timestamp(*now); !valid) return valid;
  if (auto logic = check_liveliness_logic(); !logic) return logic;
  buffer.resize(length);
  if (auto encapsulated = check_encapsulation(*qos_.load(), buffer); !encapsulated) {
    return encapsulated;
  }
  auto key = written_sample_key(buffer);
  if (!key) return tl::unexpected(key.error());
  auto instance = resolve_instance(*key, std::nullopt, *now);
  if (!instance) return tl::unexpected(instance.error());
  // The reset of the change empties its payload: the written bytes are put back after it.
  auto published =
      publish_change(std::move(change), *instance, to_rtps_time(*now), ChangeKind::Alive,
                     [&buffer](std::vector<std::uint8_t>& out) -> DdsResult<void> {
                       out = std::move(buffer);
                       return {};
                     });
  if (!published) return tl::unexpected(published.error());
  return assert_liveliness_on_write();
}

}  // namespace zorvane::dcps::publication
