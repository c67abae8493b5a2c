/*
 * Parses a list of parameters, each an id, a length and a value padded to 4 bytes, up to its
 * sentinel. The sentinel is stored as a last entry, and `consumed` is set just past it.
 */
#include "serialize/parameter_list/inline_qos.hpp"

#include <fmt/format.h>

#include "serialize/byte_order.hpp"
#include "serialize/parameter_list/parameter_id.hpp"

namespace zorvane::serialize::parameter_list {

// Answers the first match when an id is repeated. The pointer goes into `parameters`, so changing
// that vector can invalidate it.
const InlineQosParameter* InlineQos::find(std::uint16_t pid) const {
  for (const auto& p : parameters) {
    if (p.pid == pid) return &p;
  }
  return nullptr;
}

tl::expected<InlineQos, std::string> parse_inline_qos(bool big_endian,
                                                      std::span<const std::uint8_t> bytes) {
  InlineQos out;
  if (bytes.empty()) return out;
  const bool swap = serialize::needs_swap(!big_endian);
  auto u16_at = [&](std::size_t at) {
    return serialize::load_value<std::uint16_t>(bytes.data() + at, swap);
  };
  std::size_t p = 0;
  std::size_t read = 0;
  auto cut_short = [&] {
    return tl::unexpected(fmt::format("Inline QoS is cut short at byte {}", p));
  };
  while (bytes.size() - p >= 2) {
    const std::uint16_t wire_id = u16_at(p);
    p += 2;
    if (wire_id == pid(ParameterId::PID_SENTINEL)) {
      // The sentinel's length is skipped unread, and may be absent when the input ends right after
      // the id.
      if (bytes.size() - p >= 2) p += 2;
      out.parameters.push_back({wire_id, 0, {}});
      out.consumed = p;
      return out;
    }
    // A sentinel may still follow the last allowed parameter, nothing else.
    if (read == kMaxInlineQosParameters) {
      return tl::unexpected(std::string("Inline QoS has more than 100 parameters"));
    }
    if (bytes.size() - p < 2) return cut_short();
    const std::uint16_t length = u16_at(p);
    p += 2;
    if (bytes.size() - p < length) return cut_short();
    const auto value = bytes.subspan(p, length);
    // Padding counts from the start of `bytes`: a 5-byte value at 4 ends at 9 and moves on to 12.
    // The clamp keeps the loop's unsigned subtraction from wrapping.
    p = std::min((p + length + 3) & ~std::size_t{3}, bytes.size());
    // Padding parameters count towards the limit too, though they are not stored.
    ++read;
    if (wire_id != pid(ParameterId::PID_PAD)) {
      InlineQosParameter entry;
      entry.pid = known_parameter_id(wire_id);
      entry.length = length;
      entry.value.assign(value);
      out.parameters.push_back(std::move(entry));
    }
  }
  // Running out of bytes without a sentinel is a failure.
  return cut_short();
}

}  // namespace zorvane::serialize::parameter_list
