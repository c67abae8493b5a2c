/*
 * Steps through a received message one submessage at a time with a single running receiver state
 * instead of a list of snapshots. The caller loops on `next()` and reads header, kind, state and
 * body between calls, since the following call may overwrite them.
 */
#include "rtps/messages/message_walk.hpp"

#include "rtps/messages/info_effects_internal.hpp"
#include "rtps/messages/submessage_reading_internal.hpp"

namespace zorvane::rtps::messages {

MessageWalk::MessageWalk(const serialize::SharedBytes& bytes,
                         const types::GuidPrefix& own_guid_prefix,
                         const common::SocketAddress& source_address)
    : bytes_(bytes),
      own_guid_prefix_(own_guid_prefix),
      state_(initial_receiver_state(own_guid_prefix, source_address)) {}

bool MessageWalk::next() {
  const std::span<const std::uint8_t> all = bytes_.view();
  while (auto cut = cut_submessage(all, at_)) {
    const std::uint8_t id = cut->header.submessage_id;
    // A DATA fills `data_` and leaves `body_` alone, so `as<T>()` does not give the current DATA.
    if (id == submessages::DATA) {
      if (!submessages::DataView::read_from(
              cut->header, all.subspan(cut->body_offset, cut->body_length), data_)) {
        continue;
      }
      header_ = cut->header;
      kind_ = EntitySubmessageKind::Data;
      return true;
    }
    if (id == submessages::INFO_TS || id == submessages::INFO_DST) {
      // Applied from the bytes, with no record made: one of them comes with every DATA.
      (void)apply_info_in_place(state_, cut->header,
                                all.subspan(cut->body_offset, cut->body_length), own_guid_prefix_);
      continue;
    }
    const auto entity = entity_kind(id);
    if (!entity && !is_info(id)) continue;  // PAD, or foreign
    // INFO records pass through the same `body_` as entity records, so a reference got from
    // `as<T>()` does not outlast the next call.
    if (!read_submessage_body(body_, *cut, bytes_)) {
      continue;
    }
    if (!entity) {
      apply_info_submessage(state_, body_, cut->header.flags, own_guid_prefix_);
      continue;
    }
    header_ = cut->header;
    kind_ = *entity;
    return true;
  }
  return false;
}

}  // namespace zorvane::rtps::messages
