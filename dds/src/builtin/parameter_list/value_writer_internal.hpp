#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "serialize/byte_order.hpp"

namespace zorvane::builtin::parameter_list {

// Appends the fields of one parameter value to a byte list in the list's byte order. Nothing is
// aligned; CDR strings are padded to a multiple of 4 counted from the value's first byte.
class ValueWriter {
 public:
  ValueWriter(std::vector<std::uint8_t>& out, bool big_endian)
      : out_(out), start_(out.size()), swap_(serialize::needs_swap(!big_endian)) {}

  void u8(std::uint8_t v) { out_.push_back(v); }
  void u16(std::uint16_t v) { put(v); }
  void u32(std::uint32_t v) { put(v); }
  void i32(std::int32_t v) { put(static_cast<std::uint32_t>(v)); }
  void bytes(std::span<const std::uint8_t> b) { out_.insert(out_.end(), b.begin(), b.end()); }
  void zeros(std::size_t n) { out_.insert(out_.end(), n, 0); }
  // Length with the terminating zero, the text, the zero, padding.
  void cdr_string(std::string_view text) {
    u32(static_cast<std::uint32_t>(text.size() + 1));
    out_.insert(out_.end(), text.begin(), text.end());
    out_.push_back(0);
    zeros((4 - (out_.size() - start_) % 4) % 4);
  }

 private:
  template <class U>
  void put(U v) {
    if (swap_) v = serialize::byte_swap(v);
    const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
    out_.insert(out_.end(), p, p + sizeof v);
  }

  std::vector<std::uint8_t>& out_;
  std::size_t start_;
  bool swap_;
};

}  // namespace zorvane::builtin::parameter_list
