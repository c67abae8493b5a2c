#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include <tl/expected.hpp>

#include "serialize/byte_cursor.hpp"

namespace zorvane::builtin::parameter_list {

// The cursor over one parameter value, a layer over a `ByteCursor`: reads in the list's byte
// order, never aligns on its own, and fails with a text naming what was missing. A failed read
// leaves the position unchanged.
class ParameterReader {
 public:
  ParameterReader(std::span<const std::uint8_t> bytes, bool big_endian)
      : cursor_(bytes, !big_endian) {}

  serialize::SerializeResult<std::uint16_t> read_u16();
  serialize::SerializeResult<std::uint32_t> read_u32();
  serialize::SerializeResult<std::int32_t> read_i32();
  serialize::SerializeResult<std::span<const std::uint8_t>> read_bytes(std::size_t n);

  // Moves to the next multiple of 4 from the value's start, never past its end.
  void align4();

  std::size_t position() const { return cursor_.pos(); }
  std::size_t remaining() const { return cursor_.remaining(); }
  bool fits(std::uint64_t count, std::uint64_t min_element_size) const {
    return cursor_.fits(count, min_element_size);
  }
  std::span<const std::uint8_t> rest() const { return cursor_.data().subspan(cursor_.pos()); }

 private:
  template <class T>
  serialize::SerializeResult<T> read(std::string_view name);

  serialize::ByteCursor cursor_;
};

// Text rules of parameter values. Plain text: the bytes up to the first zero byte (or all),
// as UTF-8 with malformed sequences replaced. Property text: all the bytes so converted, with
// trailing U+0000 removed.
std::string plain_text(std::span<const std::uint8_t> bytes);
std::string property_text(std::span<const std::uint8_t> bytes);

}  // namespace zorvane::builtin::parameter_list
