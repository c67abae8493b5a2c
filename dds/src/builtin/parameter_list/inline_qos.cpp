/*
 * Reads the parameters that stand before a DATA payload and finds entries by id. The reader walks
 * id, length, value and padding until the sentinel, and only then sets consumed, so a failed read
 * leaves it at 0.
 */
#include "builtin/parameter_list/inline_qos.hpp"

#include <fmt/format.h>

#include "builtin/parameter_list/parameter_id.hpp"
#include "builtin/parameter_list/parameter_reader_internal.hpp"

namespace zorvane::builtin::parameter_list {

// Scans in wire order. The pointer refers into parameters and is good only until that list
// changes. Ids that were unknown on reading are found under PID_UNKNOWN, not under their wire id.
const InlineQosParameter* InlineQos::find(std::uint16_t pid) const {
  for (const auto& p : parameters) {
    if (p.pid == pid) return &p;
  }
  return nullptr;
}

serialize::SerializeResult<InlineQos> parse_inline_qos(bool big_endian,
                                                       std::span<const std::uint8_t> bytes) {
  InlineQos out;
  if (auto read = read_inline_qos_into(big_endian, bytes, out); !read) {
    return tl::unexpected(std::move(read.error()));
  }
  return out;
}

serialize::SerializeResult<void> read_inline_qos_into(bool big_endian,
                                                      std::span<const std::uint8_t> bytes,
                                                      InlineQos& out) {
  out.parameters.clear();
  out.consumed = 0;
  if (bytes.empty()) return {};
  ParameterReader r(bytes, big_endian);
  std::size_t read = 0;
  auto cut_short = [&] {
    return serialize::deserialization_failure(
        fmt::format("Inline QoS is cut short at byte {}", r.position()));
  };
  // Entries are filled where they stand in the list, not moved in.
  auto next_entry = [&out]() -> InlineQosParameter& {
    // The returned reference holds until the next call, since growing the list may move its
    // entries.
    const std::size_t n = out.parameters.size();
    out.parameters.resize(n + 1);
    return out.parameters[n];
  };
  while (r.remaining() >= 2) {
    const std::uint16_t wire_id = *r.read_u16();
    if (wire_id == pid(ParameterId::PID_SENTINEL)) {
      // The sentinel's length is skipped when it is there.
      if (r.remaining() >= 2) (void)r.read_bytes(2);
      next_entry().pid = wire_id;
      out.consumed = r.position();
      return {};
    }
    // A sentinel may still follow the last allowed parameter, nothing else.
    if (read == kMaxInlineQosParameters) {
      return serialize::deserialization_failure("Inline QoS has more than 100 parameters");
    }
    auto length = r.read_u16();
    if (!length) return cut_short();
    auto value = r.read_bytes(*length);
    if (!value) return cut_short();
    // A 5-byte value is followed by 3 bytes of padding; the entry keeps length 5 and no padding.
    r.align4();
    ++read;
    // Pads have been counted towards the limit by now but leave no entry.
    if (wire_id != pid(ParameterId::PID_PAD)) {
      InlineQosParameter& entry = next_entry();
      entry.pid = known_parameter_id(wire_id);
      entry.length = *length;
      entry.value.assign(*value);
    }
  }
  return cut_short();
}

}  // namespace zorvane::builtin::parameter_list
