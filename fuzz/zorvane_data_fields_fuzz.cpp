// Reads fields out of arbitrary bytes by an arbitrary field layout, as filters and ordering do
// with the C API's samples. The input is a small header that makes the sample, then its bytes:
//   byte 0: bit 7 set: no field descriptors; bits 0-2: their count;
//   byte 1: bit 7 set: no bytes; the rest modulo 3: the extensibility code;
//   one byte per descriptor: bits 5-7 pick its name ("a" to "h", so names repeat), bits 0-4
//     modulo 11 its type code (10 is no valid code), bit 4 also its key flag;
//   the rest: the sample's bytes (encapsulation header and body).
// Checks that every answer stays within the bytes, and agrees with the has-field answer.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "dcps/topic/zorvane_data.hpp"
#include "infrastructure/sql_value.hpp"

namespace {

using zorvane::dcps::topic::FieldDescriptor;
using zorvane::dcps::topic::ZorvaneData;
using zorvane::infrastructure::SqlValue;

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t count = data[0] & 7;
  if (size < 2 + count) return 0;

  ZorvaneData sample;
  sample.extensibility =
      static_cast<zorvane::serialize::cdr::ExtensibilityKind>((data[1] & 0x7f) % 3);
  std::vector<FieldDescriptor> descriptors;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t d = data[2 + i];
    descriptors.push_back(
        {std::string(1, static_cast<char>('a' + (d >> 5))), (d & 0x1fu) % 11u, (d & 0x10) != 0});
  }
  if ((data[0] & 0x80) == 0) {
    sample.field_descriptors = std::make_shared<const std::vector<FieldDescriptor>>(descriptors);
  }
  // An owned copy of exactly the bytes, so that a read past them is caught.
  const std::size_t body_at = 2 + count;
  const std::size_t bytes_size = size - body_at;
  if ((data[1] & 0x80) == 0) sample.bytes.emplace(data + body_at, data + size);

  for (const std::string name : {"a", "b", "c", "d", "e", "f", "g", "h", "z", "a.b", ""}) {
    const auto value = sample.sql_field_value(name);
    if (!sample.sql_has_field(name)) check(!value);
    if (!value) continue;
    if (const auto* text = std::get_if<std::string>(&*value)) {
      check(text->size() <= bytes_size);
    } else {
      const __int128 i = std::get<__int128>(*value);
      check(i >= INT64_MIN && i <= static_cast<__int128>(UINT64_MAX));
    }
  }
  return 0;
}
