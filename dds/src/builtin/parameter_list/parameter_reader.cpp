/*
 * Reads integers and byte runs in a parameter list's byte order and turns value bytes into text.
 * The integer reads share one template, which turns a failed cursor read into an error giving the
 * type, the size needed and the bytes left. The two text functions differ in how they treat zero
 * bytes.
 */
#include <algorithm>

#include <fmt/format.h>

#include "builtin/parameter_list/parameter_reader_internal.hpp"
#include "common/utf.hpp"

namespace zorvane::builtin::parameter_list {

namespace {

std::string_view as_chars(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

template <class T>
serialize::SerializeResult<T> ParameterReader::read(std::string_view name) {
  auto value = cursor_.read<T>();
  if (!value) {
    return serialize::deserialization_failure(fmt::format(
        "insufficient data for {}: need {} bytes, have {}", name, sizeof(T), remaining()));
  }
  return *value;
}

serialize::SerializeResult<std::uint16_t> ParameterReader::read_u16() {
  return read<std::uint16_t>("u16");
}

serialize::SerializeResult<std::uint32_t> ParameterReader::read_u32() {
  return read<std::uint32_t>("u32");
}

serialize::SerializeResult<std::int32_t> ParameterReader::read_i32() {
  return read<std::int32_t>("i32");
}

serialize::SerializeResult<std::span<const std::uint8_t>> ParameterReader::read_bytes(
    std::size_t n) {
  auto bytes = cursor_.take(n);
  if (!bytes) {
    return serialize::deserialization_failure(
        fmt::format("insufficient data for {} bytes, have {}", n, remaining()));
  }
  return *bytes;
}

void ParameterReader::align4() {
  cursor_.align(4);
  // Aligning from position 9 in 10 bytes gives 12, which is brought back to 10. rest() depends on
  // this, as its subspan must not start beyond the end.
  cursor_.set_pos(std::min(cursor_.pos(), cursor_.data().size()));
}

std::string plain_text(std::span<const std::uint8_t> bytes) {
  // Without a zero byte the search returns the end, and the whole span is used.
  const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
  return common::lossy_utf8(as_chars(bytes.first(static_cast<std::size_t>(end - bytes.begin()))));
}

// Inner zeros survive: the bytes 'a', 0, 'b', 0, 0 become 'a', 0, 'b', where plain_text would stop
// after 'a'.
std::string property_text(std::span<const std::uint8_t> bytes) {
  std::string text = common::lossy_utf8(as_chars(bytes));
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

}  // namespace zorvane::builtin::parameter_list
