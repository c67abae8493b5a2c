#include "rtps/messages/submessages/data_view.hpp"

#include "builtin/parameter_list/inline_qos.hpp"
#include "builtin/parameter_list/parameter_id.hpp"
#include "rtps/messages/submessages/data_head_internal.hpp"
#include "serialize/byte_cursor.hpp"

namespace zorvane::rtps::messages::submessages {

namespace {

using zorvane::builtin::parameter_list::kMaxInlineQosParameters;
using zorvane::builtin::parameter_list::ParameterId;
using zorvane::builtin::parameter_list::pid;

constexpr std::uint16_t kListSentinel = pid(ParameterId::PID_SENTINEL);
constexpr std::uint16_t kListPad = pid(ParameterId::PID_PAD);

// Walks the list as the record's reader does, calling `each(id, value)` for every parameter
// but pads until it answers true; the extent on reaching the sentinel, none for a list that
// reader refuses.
template <class Each>
std::optional<std::size_t> walk_list(std::span<const std::uint8_t> bytes, bool little_endian,
                                     Each&& each) {
  if (bytes.empty()) return std::size_t{0};
  serialize::ByteCursor in(bytes, little_endian);
  std::size_t read = 0;
  std::uint16_t id = 0;
  while (in.read_to(id)) {
    if (id == kListSentinel) {
      if (in.remaining() >= 2) in.set_pos(in.pos() + 2);
      return in.pos();
    }
    if (read == kMaxInlineQosParameters) return std::nullopt;
    std::uint16_t length = 0;
    if (!in.read_to(length)) return std::nullopt;
    auto value = in.take(length);
    if (!value) return std::nullopt;
    in.align(4);
    in.set_pos(std::min(in.pos(), bytes.size()));
    ++read;
    if (id != kListPad && each(id, *value)) return in.pos();
  }
  return std::nullopt;
}

// Disposed, unregistered or filtered: what a key-only DATA must say.
constexpr std::uint8_t kKeyOnlyStatuses = 0x7;

}  // namespace

std::optional<std::span<const std::uint8_t>> InlineQosView::find(std::uint16_t wanted) const {
  std::optional<std::span<const std::uint8_t>> found;
  (void)walk_list(list_, little_endian_, [&](std::uint16_t id, std::span<const std::uint8_t> v) {
    if (id != wanted) return false;
    found = v;
    return true;
  });
  return found;
}

std::optional<std::size_t> inline_qos_extent(std::span<const std::uint8_t> bytes,
                                             bool little_endian, InlineQosFields* fields) {
  return walk_list(bytes, little_endian,
                   [fields](std::uint16_t id, std::span<const std::uint8_t> value) {
                     if (fields != nullptr) fields->offer(id, value);
                     return false;
                   });
}

bool DataView::read_from(const SubmessageHeader& header, std::span<const std::uint8_t> body,
                         DataView& out) {
  const bool has_data = header.has_flag(kDataFlag);
  const bool has_key = header.has_flag(kKeyFlag);
  if (has_data && has_key) return false;

  BodyReader in(body, header.is_little_endian());
  read_data_head(in, out);
  if (in.failed() || !is_positive(out.writer_sn)) return false;

  std::size_t p = 4 + std::size_t{out.octets_to_inline_qos};
  out.inline_qos.reset();
  if (header.has_flag(kInlineQosFlag) && p < body.size()) {
    const auto list = body.subspan(p);
    InlineQosFields fields;
    const auto extent = inline_qos_extent(list, header.is_little_endian(), &fields);
    if (!extent) return false;
    out.inline_qos.emplace(list.first(*extent), header.is_little_endian(), fields);
    p += *extent;
  }
  out.serialized_payload = {};
  if ((has_data || has_key) && p < body.size()) out.serialized_payload = body.subspan(p);

  // As the record's reader: K needs a dispose, unregister or filtered status info.
  if (!has_key) return true;
  std::uint8_t status = 0;
  if (out.inline_qos) {
    const auto& value = out.inline_qos->fields().status_info;
    if (value && value->size() == 4) status = (*value)[3];
  }
  return (status & kKeyOnlyStatuses) != 0;
}

}  // namespace zorvane::rtps::messages::submessages
