#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include <tl/expected.hpp>

namespace zorvane::serialize::parameter_list {

template <class T>
using TextResult = tl::expected<T, std::string>;

// The cursor over one parameter value: reads in the list's byte order, never aligns, and fails
// with a text naming what was missing. A failed read leaves the position unchanged.
class ParameterReader {
 public:
  ParameterReader(std::span<const std::uint8_t> bytes, bool big_endian)
      : bytes_(bytes), big_endian_(big_endian) {}

  TextResult<std::uint16_t> read_u16();
  TextResult<std::uint32_t> read_u32();
  TextResult<std::int32_t> read_i32();
  TextResult<std::span<const std::uint8_t>> read_bytes(std::size_t n);

  // Moves to the next multiple of 4 from the value's start, never past its end.
  void align4();

  std::size_t position() const { return pos_; }
  std::size_t remaining() const { return bytes_.size() - pos_; }
  std::span<const std::uint8_t> rest() const { return bytes_.subspan(pos_); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  bool big_endian_;
};

// Text rules of parameter values. Plain text: the bytes up to the first zero byte (or all),
// as UTF-8 with malformed sequences replaced. Property text: all the bytes so converted, with
// trailing U+0000 removed.
std::string plain_text(std::span<const std::uint8_t> bytes);
std::string property_text(std::span<const std::uint8_t> bytes);

}  // namespace zorvane::serialize::parameter_list
