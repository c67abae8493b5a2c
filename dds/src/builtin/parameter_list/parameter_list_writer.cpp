/*
 * Encodes parameters into one growing buffer: encapsulation header, entries, sentinel. Each entry
 * first reserves 4 bytes, lets the value encoder append behind them, pads the value, and then goes
 * back to fill in the id and length. An error at any point drops the partial buffer, so the caller
 * gets a whole payload or none.
 */
#include <fmt/format.h>

#include "builtin/parameter_list/parameter_id.hpp"
#include "builtin/parameter_list/parameter_list.hpp"
#include "builtin/parameter_list/value_codec.hpp"
#include "builtin/parameter_list/value_writer_internal.hpp"

namespace zorvane::builtin::parameter_list {

namespace {

constexpr std::size_t kMaxOutputBytes = 0xa00000;
// Compared with the padded length, which is a multiple of 4, so the longest value that passes is
// 65532 bytes.
constexpr std::size_t kMaxValueLength = 0xffff;

void store_u16(std::uint8_t* at, std::uint16_t v, bool big_endian) {
  at[big_endian ? 0 : 1] = static_cast<std::uint8_t>(v >> 8);
  at[big_endian ? 1 : 0] = static_cast<std::uint8_t>(v);
}

}  // namespace

serialize::SerializeResult<std::vector<std::uint8_t>> serialize_parameter_list(
    bool big_endian, std::span<const Parameter> parameters) {
  if (parameters.size() > kMaxWrittenParameters) {
    return tl::unexpected(
        serialize::SerializeError::serialization("Too many parameters: maximum 10000 allowed"));
  }
  std::vector<std::uint8_t> out;
  out.reserve(std::max<std::size_t>(32 * parameters.size(), 256));
  out.insert(out.end(), {0x00, static_cast<std::uint8_t>(big_endian ? 0x02 : 0x03), 0x00, 0x00});
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    // Looks only at what the earlier parameters wrote, so the finished output can pass the limit
    // by one parameter and the sentinel.
    if (out.size() > kMaxOutputBytes) {
      return tl::unexpected(serialize::SerializeError::serialization(
          fmt::format("Buffer size exceeded limit at parameter {}", i)));
    }
    // The header is filled in once the value's padded length is known.
    const std::size_t header = out.size();
    out.resize(header + 4);
    // The encoder may reallocate the buffer, which is why the entry's place is kept as an offset
    // and not as a pointer.
    auto encoded = encode_parameter_value(parameters[i].value, big_endian, out);
    if (!encoded) return tl::unexpected(std::move(encoded.error()));
    const std::size_t length = out.size() - header - 4;
    // Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
    const std::size_t padded = (length + 3) & ~std::size_t{3};
    if (padded > kMaxValueLength) {
      return tl::unexpected(serialize::SerializeError::serialization(
          fmt::format("Parameter 0x{:04X} exceeds maximum allowed length: {} bytes",
                      parameters[i].pid, padded)));
    }
    // Growing the vector fills the padding with zeros.
    out.resize(header + 4 + padded);
    store_u16(out.data() + header, parameters[i].pid, big_endian);
    store_u16(out.data() + header + 2, static_cast<std::uint16_t>(padded), big_endian);
  }
  ValueWriter sentinel(out, big_endian);
  sentinel.u16(pid(ParameterId::PID_SENTINEL));
  sentinel.u16(0);
  // Every part is a multiple of 4 long, so this adds nothing; byte 3 records what it added.
  const std::size_t added = (4 - out.size() % 4) % 4;
  out.resize(out.size() + added);
  out[3] = static_cast<std::uint8_t>(added);
  return out;
}

serialize::SerializeResult<std::vector<std::uint8_t>> serialize_parameters(
    std::vector<Parameter> list, bool little_endian) {
  // The two functions take opposite flags, hence the negation.
  return serialize_parameter_list(!little_endian, list);
}

}  // namespace zorvane::builtin::parameter_list
