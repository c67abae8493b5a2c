/*
 * Polls a shared-memory ring without blocking: each record is copied into a reused scratch buffer,
 * then into a message of its own length.
 */
#include "rtps/transport/shm/shm_listener.hpp"

#include <span>
#include <utility>

namespace zorvane::rtps::transport::shm {

namespace {

// The error is dropped here, so a failed open gives a listener without a reader.
std::optional<ShmSegment> opened(std::string_view segment_name, std::uint64_t capacity) {
  auto segment = ShmSegment::create_or_open(segment_name, capacity, true);
  if (!segment) return std::nullopt;
  return std::move(*segment);
}

}  // namespace

ShmListener::ShmListener(std::uint32_t domain_id, std::string_view segment_name,
                         std::uint64_t capacity)
    : ShmListener(domain_id, opened(segment_name, capacity)) {}

ShmListener::ShmListener(std::uint32_t domain_id, std::optional<ShmSegment> segment)
    : segment_(std::move(segment)), scratch_(kMaxRingPayload, 0), domain_id_(domain_id) {
  // The reader keeps raw pointers into this mapping, so segment_ must stay mapped while reader_ is
  // used.
  if (segment_) reader_.emplace(segment_->ring());
}

std::optional<udp::ReceivedMessage> ShmListener::get_message() {
  if (!reader_) return std::nullopt;
  // The scratch holds the largest payload a sound segment admits, so no record is too large.
  auto read = reader_->read(scratch_);
  // Nothing does not prove the ring drained: a read also gives up after 4096 steps with records
  // still ahead.
  if (!read || !*read) return std::nullopt;
  return udp::ReceivedMessage{
      serialize::SharedBytes::copy_of(std::span(scratch_).first((*read)->length)),
      kRingRecordSource};
}

}  // namespace zorvane::rtps::transport::shm
