/*
 * Reads values from either one slice or a list of segments treated as their concatenation, where
 * pos_ is counted from base_. A block read checks the remaining bytes first, copies, and moves
 * pos_ itself; across segments the copy goes through for_each_block, which hides the boundaries.
 * That method remembers the last segment it touched, so sequential reads do not walk the list from
 * its start.
 */
#include "serialize/cdr/xcdr1_reader.hpp"

#include <algorithm>

#include "serialize/cdr/cdr_text_internal.hpp"

namespace zorvane::serialize::cdr {

Xcdr1Reader::Xcdr1Reader(std::span<const std::span<const std::uint8_t>> segments, std::size_t base,
                         bool swap)
    : segments_(segments), base_(base), available_(0), swap_(swap), segmented_(true) {
  std::size_t total = 0;
  for (auto segment : segments) total += segment.size();
  // Only what follows base can be read: segments of 10 and 6 bytes with a base of 4 leave 12.
  available_ = bytes_after(total, base);
}

SerializeResult<std::uint64_t> Xcdr1Reader::read_uint_of_width(std::size_t width) {
  return read_uint_of_width_from(*this, width);
}

SerializeResult<void> Xcdr1Reader::read_array(std::span<std::uint8_t> out, std::size_t width) {
  if (out.empty()) return {};
  // Aligned once for the whole array, since later values follow at multiples of width. An empty
  // array returns before this and leaves the position unpadded.
  if (width > 1) pos_ = aligned_position(pos_, 0, width);
  if (remaining() < out.size()) return insufficient_data();
  if (segmented_) {
    copy_at(pos_, out.data(), out.size());
  } else {
    std::memcpy(out.data(), slice_.data() + pos_, out.size());
  }
  pos_ += out.size();
  if (swap_) reverse_each(out, width);
  return {};
}

// Calls block once for each piece of the range, in order, and returns how many bytes were covered,
// fewer than length when the data ends first. With segments of 10 and 6 bytes, base 4, offset 3
// and length 8, the range starts at 7: the first segment gives 3 bytes, the second 5.
template <class F>
std::size_t Xcdr1Reader::for_each_block(std::size_t offset, std::size_t length, F&& block) const {
  if (!segmented_) {
    std::size_t n = std::min(length, bytes_after(slice_.size(), offset));
    if (n != 0) block(slice_.data() + offset, n);
    return n;
  }
  std::size_t at = base_ + offset;  // absolute offset in the concatenation
  std::size_t index = 0;
  std::size_t start = 0;
  // A range at or after the remembered segment's start resumes there; an earlier one starts again
  // from the first. Either way start equals the total size of the segments before index.
  if (at >= last_segment_start_) {
    index = last_segment_;
    start = last_segment_start_;
  }
  std::size_t copied = 0;
  for (; index < segments_.size() && copied < length; ++index) {
    auto segment = segments_[index];
    std::size_t end = start + segment.size();
    // Segments that end at or before the range, empty ones included, are passed over.
    if (at < end) {
      std::size_t n = std::min(length - copied, end - at);
      block(segment.data() + (at - start), n);
      copied += n;
      at += n;
      last_segment_ = index;
      last_segment_start_ = start;
    }
    start = end;
  }
  return copied;
}

std::size_t Xcdr1Reader::copy_at(std::size_t offset, std::uint8_t* dest, std::size_t length) const {
  return for_each_block(offset, length, [&](const std::uint8_t* from, std::size_t n) {
    std::memcpy(dest, from, n);
    dest += n;
  });
}

std::vector<std::uint8_t> Xcdr1Reader::copy_to_vec(std::size_t offset, std::size_t length) const {
  // Appended block by block, so that the bytes are written once, not zeroed first.
  if (!segmented_) {
    const std::size_t n = std::min(length, bytes_after(slice_.size(), offset));
    if (n == 0) return {};
    return std::vector<std::uint8_t>(slice_.begin() + offset, slice_.begin() + offset + n);
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(std::min(length, bytes_after(available_, offset)));
  for_each_block(offset, length, [&](const std::uint8_t* from, std::size_t n) {
    bytes.insert(bytes.end(), from, from + n);
  });
  return bytes;
}

SerializeResult<std::vector<std::uint8_t>> Xcdr1Reader::read_octets(std::size_t count) {
  std::vector<std::uint8_t> bytes;
  if (auto read = read_octets_into(count, bytes); !read) return tl::unexpected(read.error());
  return bytes;
}

SerializeResult<void> Xcdr1Reader::read_octets_into(std::size_t count,
                                                    std::vector<std::uint8_t>& out) {
  if (count == 0) {
    out.clear();
    return {};
  }
  // Tested before out is touched, so a failed read keeps its old contents.
  if (!fits(count, 1)) return insufficient_data();
  if (!segmented_) {
    out.assign(slice_.begin() + pos_, slice_.begin() + pos_ + count);
  } else {
    out.clear();
    out.reserve(count);
    for_each_block(pos_, count, [&](const std::uint8_t* from, std::size_t n) {
      out.insert(out.end(), from, from + n);
    });
  }
  pos_ += count;
  return {};
}

SerializeResult<ParameterHeader> Xcdr1Reader::read_parameter_header() {
  pos_ = aligned_position(pos_, 0, 4);
  if (remaining() < 4) return insufficient_data();
  // The check above covers both halves, so they are dereferenced untested; a field of 0x4005 gives
  // id 5 with must_understand set.
  auto id_field = read_u16();
  auto length = read_u16();
  std::uint16_t id = *id_field & 0x3fff;
  bool must_understand = (*id_field & 0x4000) != 0;
  if (id == kPidListEnd) return ParameterHeader{ParameterHeader::Form::ListEnd, 0, false, 0};
  if (id == kPidExtended) {
    // The two words follow an aligned 4-byte header without padding, so 8 bytes are exactly
    // enough. The 16-bit length is not used in this form.
    if (remaining() < 8) return insufficient_data();
    auto member_id = read_u32();
    auto size = read_u32();
    return ParameterHeader{ParameterHeader::Form::Extended, *member_id, must_understand, *size};
  }
  return ParameterHeader{ParameterHeader::Form::Short, id, must_understand, *length};
}

SerializeResult<std::string> Xcdr1Reader::read_string() {
  std::uint32_t length = 0;
  if (!read_to(length)) return insufficient_data();
  if (length == 0) return std::string();
  if (!fits(length, 1)) return insufficient_data();
  if (!segmented_) {
    const std::uint8_t* bytes = slice_.data() + pos_;
    pos_ += length;
    // The bytes are validated as a view of the slice, so text that fails is never copied.
    auto text = string_text(bytes, length);
    if (!text) return tl::unexpected(text.error());
    return SerializeResult<std::string>(tl::in_place, *text);
  }
  // Gathered across segment boundaries straight into the result.
  SerializeResult<std::string> bytes(tl::in_place, length, '\0');
  copy_at(pos_, reinterpret_cast<std::uint8_t*>(bytes->data()), length);
  pos_ += length;
  auto text = string_text(reinterpret_cast<const std::uint8_t*>(bytes->data()), length);
  if (!text) return tl::unexpected(text.error());
  // Drops the terminator when there was one: 4 gathered bytes, "abc" plus NUL, shrink to 3.
  bytes->resize(text->size());
  return bytes;
}

SerializeResult<std::string> Xcdr1Reader::read_wstring() {
  return read_wstring_from(*this, swap_, [this](std::uint8_t* dest, std::size_t bytes) {
    copy_at(pos_, dest, bytes);
    pos_ += bytes;
  });
}

SerializeResult<std::vector<std::string>> Xcdr1Reader::read_string_sequence() {
  return read_string_sequence_from(*this);
}

SerializeResult<std::vector<std::int32_t>> Xcdr1Reader::read_i32_sequence() {
  auto count = read_u32();
  if (!count) return tl::unexpected(count.error());
  // Nothing is reserved from the count: each element's own read ends the loop at the end of the
  // data.
  std::vector<std::int32_t> ids;
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto value = read_u32();
    if (!value) return tl::unexpected(value.error());
    auto id = checked_representation_id(static_cast<std::int32_t>(*value));
    if (!id) return tl::unexpected(id.error());
    ids.push_back(*id);
  }
  return ids;
}

}  // namespace zorvane::serialize::cdr
