/*
 * Converts runtime statuses, sample information and instance handles into flat C records, and raw
 * handle bytes back into runtime handles. The to_c overloads are picked by argument type and
 * return their record by value, so the result holds no reference to the source. Handles inside
 * records go through copy_handle, which drops the defined flag; handle_in derives that flag again
 * from the bytes. Byte sequences and keys leave through a caller's buffer, with copy_key_out
 * adding only the error case to copy_bytes_out. The functions share no state and need no order of
 * calls.
 */
#include "c_records.hpp"

#include <algorithm>

#include "last_error.hpp"

namespace zorvane::ffi {

namespace infra = infrastructure;

namespace {
// Taking the array by reference lets the compiler deduce its length, so a C record whose handle
// field is not 16 bytes fails to compile. handle_out alone receives a bare pointer and could not
// notice.
template <std::size_t N>
void copy_handle(const types::InstanceHandle& handle, std::uint8_t (&out)[N]) {
  static_assert(N == 16);
  handle_out(handle, out);
}
}  // namespace

// The counts are set by position, so their order must match the C struct. The closing braces zero
// the handle until copy_handle fills it.
ZorvanePublicationMatchedStatus to_c(const infra::PublicationMatchedStatus& s) {
  ZorvanePublicationMatchedStatus c{
      s.total_count, s.total_count_change, s.current_count, s.current_count_change, {}};
  copy_handle(s.last_subscription_handle, c.last_subscription_handle);
  return c;
}

ZorvaneLivelinessLostStatus to_c(const infra::LivelinessLostStatus& s) {
  return {s.total_count, s.total_count_change};
}

ZorvaneOfferedDeadlineMissedStatus to_c(const infra::OfferedDeadlineMissedStatus& s) {
  ZorvaneOfferedDeadlineMissedStatus c{s.total_count, s.total_count_change, {}};
  copy_handle(s.last_instance_handle, c.last_instance_handle);
  return c;
}

// The policy id leaves as a plain 32-bit number, followed by a constant 0.
ZorvaneOfferedIncompatibleQosStatus to_c(const infra::OfferedIncompatibleQosStatus& s) {
  return {s.total_count, s.total_count_change, static_cast<std::uint32_t>(s.last_policy_id), 0};
}

ZorvaneOfferedIncompatibleTypeStatus to_c(const infra::OfferedIncompatibleTypeStatus& s) {
  return {s.total_count, s.total_count_change};
}

ZorvaneSubscriptionMatchedStatus to_c(const infra::SubscriptionMatchedStatus& s) {
  ZorvaneSubscriptionMatchedStatus c{
      s.total_count, s.total_count_change, s.current_count, s.current_count_change, {}};
  copy_handle(s.last_publication_handle, c.last_publication_handle);
  return c;
}

// Both current counts come first and both changes after them; swapping two would probably still
// compile but give C wrong figures.
ZorvaneLivelinessChangedStatus to_c(const infra::LivelinessChangedStatus& s) {
  ZorvaneLivelinessChangedStatus c{
      s.alive_count, s.not_alive_count, s.alive_count_change, s.not_alive_count_change, {}};
  copy_handle(s.last_publication_handle, c.last_publication_handle);
  return c;
}

ZorvaneSampleRejectedStatus to_c(const infra::SampleRejectedStatus& s) {
  ZorvaneSampleRejectedStatus c{
      s.total_count, s.total_count_change, static_cast<std::uint32_t>(s.last_reason), {}};
  copy_handle(s.last_instance_handle, c.last_instance_handle);
  return c;
}

ZorvaneSampleLostStatus to_c(const infra::SampleLostStatus& s) {
  return {s.total_count, s.total_count_change};
}

ZorvaneRequestedDeadlineMissedStatus to_c(const infra::RequestedDeadlineMissedStatus& s) {
  ZorvaneRequestedDeadlineMissedStatus c{s.total_count, s.total_count_change, {}};
  copy_handle(s.last_instance_handle, c.last_instance_handle);
  return c;
}

ZorvaneRequestedIncompatibleQosStatus to_c(const infra::RequestedIncompatibleQosStatus& s) {
  return {s.total_count, s.total_count_change, static_cast<std::uint32_t>(s.last_policy_id), 0};
}

ZorvaneRequestedIncompatibleTypeStatus to_c(const infra::RequestedIncompatibleTypeStatus& s) {
  return {s.total_count, s.total_count_change};
}

CSampleInfo to_c(const dcps::subscription::SampleInfo& info) {
  CSampleInfo c{};  // the padding after valid_data too
  c.source_timestamp_sec = info.source_timestamp.sec;
  c.source_timestamp_nanosec = info.source_timestamp.nanosec;
  // The three states are passed as their bit values, so C callers can test them against masks.
  c.sample_state = info.sample_state.to_bits();
  c.view_state = info.view_state.to_bits();
  c.instance_state = info.instance_state.to_bits();
  copy_handle(info.instance_handle, c.instance_handle);
  copy_handle(info.publication_handle, c.publication_handle);
  c.disposed_generation_count = info.disposed_generation_count;
  c.no_writers_generation_count = info.no_writers_generation_count;
  c.sample_rank = info.sample_rank;
  c.generation_rank = info.generation_rank;
  c.absolute_generation_rank = info.absolute_generation_rank;
  c.valid_data = info.valid_data ? 1 : 0;
  return c;
}

// The null test must come first, because defined_handle_in reads the bytes unconditionally.
types::InstanceHandle handle_in(const std::uint8_t* bytes) {
  if (bytes == nullptr) return types::HANDLE_NIL;
  types::InstanceHandle handle = defined_handle_in(bytes);
  // Replaces the flag that defined_handle_in set: fifteen zeros and a 1 stay defined, sixteen
  // zeros do not.
  handle.is_defined = std::any_of(handle.value.begin(), handle.value.end(),
                                  [](std::uint8_t byte) { return byte != 0; });
  return handle;
}

// `bytes` must not be null and must have a full handle's length readable.
types::InstanceHandle defined_handle_in(const std::uint8_t* bytes) {
  types::InstanceHandle handle;
  std::memcpy(handle.value.data(), bytes, handle.value.size());
  handle.is_defined = true;
  return handle;
}

std::int32_t copy_bytes_out(std::span<const std::uint8_t> bytes, std::uint8_t* buf,
                            std::size_t buf_len, std::size_t* size_out) {
  *size_out = bytes.size();
  // With 5 bytes and a capacity of 3, `size_out` is already 5 when 101 is returned. Empty input
  // passes even with a null buffer and capacity 0, and skips memcpy.
  if (buf_len < bytes.size()) return ZorvaneBufferTooSmall;
  if (!bytes.empty()) std::memcpy(buf, bytes.data(), bytes.size());
  return ZorvaneOk;
}

std::int32_t copy_key_out(const infrastructure::DdsResult<serialize::SharedBytes>& key,
                          std::uint8_t* buf, std::size_t buf_len, std::size_t* size_out) {
  // On an error `size_out` is left untouched, so callers must check the code before reading it.
  if (!key) return error_to_return_code(key.error());
  return copy_bytes_out(key->view(), buf, buf_len, size_out);
}

}  // namespace zorvane::ffi
