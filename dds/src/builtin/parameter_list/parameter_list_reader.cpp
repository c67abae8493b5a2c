/*
 * Turns received bytes into a list of decoded parameters. The payload entry point picks the byte
 * order from the encapsulation header, cuts off that header and the trailing bytes, and hands the
 * rest to the list reader. The list reader walks the entries once and decodes each value except
 * the receive buffer size, which a second pass settles when the vendor id can be known. Values
 * kept as Unknown are views into the input, so the input must outlive the result.
 */
#include "builtin/parameter_list/parameter_id.hpp"
#include "builtin/parameter_list/parameter_list.hpp"
#include "builtin/parameter_list/parameter_reader_internal.hpp"
#include "builtin/parameter_list/value_codec.hpp"
#include "serialize/byte_order.hpp"
#include "types/vendor_id.hpp"

namespace zorvane::builtin::parameter_list {

namespace {

using Bytes = std::span<const std::uint8_t>;
using ListResult = serialize::SerializeResult<std::vector<Parameter>>;

constexpr std::size_t kMaxPayloadBytes = 0x3200000;

// The receive buffer size is this implementation's own id: trust it only from a peer that
// says it is one of ours.
void resolve_receive_buffer_size(std::vector<Parameter>& list, bool big_endian) {
  // The search goes by decoded kind, so a vendor id that was kept as Unknown is passed over.
  const auto vendor = std::ranges::find_if(
      list, [](const Parameter& p) { return p.value.kind() == ParameterValueKind::VendorId; });
  if (vendor == list.end() ||
      *vendor->value.get_if<ParameterValueKind::VendorId>() != types::kVendorId) {
    return;
  }
  for (Parameter& p : list) {
    if (p.pid != pid(ParameterId::PID_RECEIVE_BUFFER_SIZE)) continue;
    const auto* raw = p.value.get_if<ParameterValueKind::Unknown>();
    if (!raw) continue;
    auto decoded = decode_parameter_value(big_endian, p.pid, raw->bytes);
    // A value that fails to decode stays Unknown.
    if (decoded) p.value = std::move(*decoded);
  }
}

}  // namespace

ListResult parse_parameter_list(bool big_endian, Bytes bytes) {
  std::vector<Parameter> list;
  if (bytes.empty()) return list;
  list.reserve(32);
  bool receive_buffer_size_seen = false;
  ParameterReader r(bytes, big_endian);
  // Two bytes are enough for another round, because a sentinel is accepted without its length
  // field.
  while (r.remaining() >= 2) {
    const std::uint16_t wire_id = *r.read_u16();
    if (wire_id == pid(ParameterId::PID_SENTINEL)) {
      // The sentinel's length says nothing: no value bytes follow it.
      auto sentinel = decode_parameter_value(big_endian, wire_id, {});
      if (!sentinel) {
        return serialize::deserialization_failure("Failed to parse PID_SENTINEL: " +
                                                  std::string(sentinel.error().text()));
      }
      list.push_back({wire_id, std::move(*sentinel)});
      break;
    }
    auto length = r.read_u16();
    if (!length) break;
    auto taken = r.read_bytes(*length);
    if (!taken) break;
    const Bytes value = *taken;
    // A 5-byte value in the first entry ends at offset 9, so the next entry starts at 12. The move
    // stops at the end of the input, so a last value without padding is still kept.
    r.align4();
    if (wire_id != pid(ParameterId::PID_PAD)) {
      const std::uint16_t id = known_parameter_id(wire_id);
      if (id == pid(ParameterId::PID_RECEIVE_BUFFER_SIZE)) {
        receive_buffer_size_seen = true;
        list.push_back({id, ParameterValue::unknown(value)});
      } else {
        auto decoded = decode_parameter_value(big_endian, id, value);
        list.push_back({id, decoded ? std::move(*decoded) : ParameterValue::unknown(value)});
      }
      // Stopping here, or on cut input, leaves the list without a Sentinel element.
      if (list.size() >= kMaxReadParameters) break;
    }
    if (r.remaining() == 0) break;
  }
  // This waits for the whole list because the vendor id may come after the buffer size.
  if (receive_buffer_size_seen) resolve_receive_buffer_size(list, big_endian);
  return list;
}

ListResult parse_pl_cdr_payload(Bytes bytes) {
  if (bytes.empty()) return std::vector<Parameter>{};
  if (bytes.size() < 4) return parse_parameter_list(false, bytes);
  if (bytes.size() > kMaxPayloadBytes) {
    return serialize::deserialization_failure("Input data too large: maximum 50MB allowed");
  }
  const unsigned id =
      serialize::load_value<std::uint16_t>(bytes.data(), serialize::needs_swap(false));
  // An id other than 2 and 3 means little-endian, unless the first two bytes are 02 00.
  const bool big_endian = id == 0x0002 || (id != 0x0003 && bytes[0] == 0x02 && bytes[1] == 0x00);
  const std::size_t trailing = bytes[3];
  // With 12 bytes and a trailing count of 2, usable is 10 and the list is the 6 bytes from offset
  // 4.
  const std::size_t usable = bytes.size() > trailing ? bytes.size() - trailing : 0;
  if (usable < 5) return std::vector<Parameter>{};
  return parse_parameter_list(big_endian, bytes.subspan(4, usable - 4));
}

}  // namespace zorvane::builtin::parameter_list
