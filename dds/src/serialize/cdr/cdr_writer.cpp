/*
 * Enlarges the output buffer, copies blocks into it and changes it in place. The vector may be
 * longer than the output, so len_ marks the real end, and code that inserts through the vector
 * itself first trims it to len_.
 */
#include "serialize/cdr/cdr_writer.hpp"

#include <fmt/format.h>

#include "fatal.hpp"

namespace zorvane::serialize::cdr {

void CdrWriter::grow(std::size_t n) {
  // Zero-filled room for a few more small values; the vector's growth stays geometric.
  constexpr std::size_t kSlack = 64;
  buf_.resize(len_ + (n > kSlack ? n : kSlack));
}

void CdrWriter::write_bytes(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  if (buf_.size() - len_ >= bytes.size()) {
    std::memcpy(buf_.data() + len_, bytes.data(), bytes.size());
    len_ += bytes.size();
    return;
  }
  // A block larger than the slack is appended without zero-filling it first.
  buf_.resize(len_);
  buf_.insert(buf_.end(), bytes.begin(), bytes.end());
  len_ = buf_.size();
}

void CdrWriter::write_array(std::span<const std::uint8_t> values, std::size_t width) {
  if (values.empty()) return;
  align(width);
  // Taken after the padding, so only the values are reversed, not the zeros before them.
  const std::size_t start = len_;
  write_bytes(values);
  if (width > 1 && needs_swap(!big_endian_)) {
    reverse_each(std::span<std::uint8_t>(buf_.data() + start, values.size()), width);
  }
}

void CdrWriter::check_patch(std::size_t pos, std::size_t width) const {
  // Subtracting after the first test avoids the wrap that pos + width could have.
  if (pos > len_ || len_ - pos < width) {
    fatal(fmt::format("CDR writer: patch of {} bytes at {} outside a buffer of {} bytes", width,
                      pos, len_));
  }
}

void CdrWriter::patch_u16(std::size_t pos, std::uint16_t value) {
  check_patch(pos, sizeof value);
  value = to_order(value, big_endian_);
  std::memcpy(buf_.data() + pos, &value, sizeof value);
}

void CdrWriter::patch_u32(std::size_t pos, std::uint32_t value) {
  check_patch(pos, sizeof value);
  value = to_order(value, big_endian_);
  std::memcpy(buf_.data() + pos, &value, sizeof value);
}

void CdrWriter::insert_zeros(std::size_t pos, std::size_t count) {
  // Width 0 lets pos equal len_, which appends the zeros. Positions noted earlier at or beyond pos
  // shift by count.
  check_patch(pos, 0);
  buf_.resize(len_);
  buf_.insert(buf_.begin() + static_cast<std::ptrdiff_t>(pos), count, std::uint8_t{0});
  len_ = buf_.size();
}

}  // namespace zorvane::serialize::cdr
