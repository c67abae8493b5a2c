/*
 * Makes the openings that outgoing messages share and packs submessages, in order, into messages
 * within a size limit. MessageSplitter fills current_ through add; when the next submessage would
 * not fit, close serializes current_ into out_ and open begins again from start_. finish closes
 * the last message and gives the list away, so it comes after the final add. current_size_,
 * holds_entity_ and stamped_ describe current_ and have to change along with it.
 */
#include "common/clock.hpp"
#include "rtps/messages/creation/creation_internal.hpp"

namespace zorvane::rtps::messages::creation {

namespace {

Submessage now_timestamp() { return Submessage::from_body(current_timestamp()); }

}  // namespace

submessages::InfoTimestamp current_timestamp() {
  return submessages::InfoTimestamp::at(common::clock().realtime());
}

RtpsMessage addressed_message(const types::GuidPrefix& sender,
                              const types::GuidPrefix& destination) {
  RtpsMessage message;
  message.guid_prefix = sender;
  message.submessages.push_back(Submessage::from_body(submessages::InfoDestination{destination}));
  return message;
}

RtpsMessage timed_message(const types::GuidPrefix& sender, const types::GuidPrefix& destination) {
  RtpsMessage message = addressed_message(sender, destination);
  message.submessages.push_back(now_timestamp());
  return message;
}

RtpsResult<serialize::SharedBytes> to_shared_bytes(const RtpsMessage& message) {
  auto bytes = message.write_to_vec();
  if (!bytes) return tl::unexpected(std::move(bytes.error()));
  return serialize::SharedBytes(std::move(*bytes));
}

MessageSplitter::MessageSplitter(RtpsMessage start, std::size_t max_message_size,
                                 bool refresh_timestamp)
    : start_(std::move(start)),
      max_message_size_(max_message_size),
      refresh_timestamp_(refresh_timestamp) {
  // The first message takes the opening as it was given, with any time in it; only messages begun
  // by open get a new one.
  current_ = start_;
  current_size_ = current_.wire_size();
}

void MessageSplitter::open() {
  current_ = start_;
  if (refresh_timestamp_) {
    for (auto& submessage : current_.submessages) {
      // This replaces an INFO_TS that the opening already has; an opening without one stays
      // without.
      if (submessage.get_if<submessages::InfoTimestamp>() != nullptr) submessage = now_timestamp();
    }
  }
  current_size_ = current_.wire_size();
  holds_entity_ = false;
  // An INFO_TS holds only within its own message, so the next timed submessage must write its time
  // again, even an unchanged one.
  stamped_.reset();
}

RtpsResult<void> MessageSplitter::close() {
  auto bytes = to_shared_bytes(current_);
  if (!bytes) return tl::unexpected(std::move(bytes.error()));
  out_.push_back(std::move(*bytes));
  return {};
}

RtpsResult<void> MessageSplitter::add(Submessage submessage) {
  const std::size_t size = 4 + submessage.body_wire_size();
  // The limit counts only once something has been added. With a limit of 100 and an opening of 48,
  // a submessage of 80 is still accepted and goes out alone, since the next add closes the
  // message. Without this check a message with nothing but its opening would be sent.
  if (holds_entity_ && current_size_ + size > max_message_size_) {
    if (auto closed = close(); !closed) return closed;
    open();
  }
  current_.submessages.push_back(std::move(submessage));
  current_size_ += size;
  holds_entity_ = true;
  return {};
}

RtpsResult<void> MessageSplitter::add(Submessage submessage,
                                      const submessages::InfoTimestamp& time) {
  constexpr std::size_t kTimestampSize = 4 + 8;
  const std::size_t size = 4 + submessage.body_wire_size();
  // The 12 bytes of an INFO_TS count only when the time differs from the last one written; an
  // empty stamped_ differs from any time.
  if (holds_entity_ &&
      current_size_ + (stamped_ == time ? 0 : kTimestampSize) + size > max_message_size_) {
    if (auto closed = close(); !closed) return closed;
    open();
  }
  // Checked again after a possible open, which clears stamped_ and so makes a new message start
  // with its own time.
  if (stamped_ != time) {
    current_.submessages.push_back(Submessage::from_body(time));
    current_size_ += kTimestampSize;
    stamped_ = time;
  }
  current_.submessages.push_back(std::move(submessage));
  current_size_ += size;
  holds_entity_ = true;
  return {};
}

RtpsResult<std::vector<serialize::SharedBytes>> MessageSplitter::finish() {
  // When nothing was added, no message is made from the bare opening.
  if (holds_entity_) {
    if (auto closed = close(); !closed) return tl::unexpected(std::move(closed.error()));
  }
  holds_entity_ = false;
  return std::move(out_);
}

}  // namespace zorvane::rtps::messages::creation
