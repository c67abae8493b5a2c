#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "serialize/cdr/cdr_writer.hpp"
#include "serialize/error.hpp"

namespace zorvane::serialize::cdr {

// Writes one XCDR1 payload: the encapsulation header, then the body with 8-byte maximum
// alignment counted from the first body byte (the origin, 4). Members of mutable types go
// behind parameter headers whose form is chosen once the value's size is known.
class Xcdr1Writer : public CdrWriter {
 public:
  static constexpr std::size_t kOrigin = 4;

  // Appends the header: `representation_id` big-endian, then two zero option bytes. The
  // identifier is written as given; the caller picks the one matching `big_endian`.
  Xcdr1Writer(std::uint16_t representation_id, bool big_endian, std::size_t capacity);
  // The same into `buf`, whose contents are dropped and whose capacity is reused; take it back
  // with `into_bytes`.
  Xcdr1Writer(std::vector<std::uint8_t>&& buf, std::uint16_t representation_id, bool big_endian);

  std::size_t origin() const { return kOrigin; }

  // One member behind a parameter header: short (4 bytes) for ids up to 0x3f00 and values
  // up to 65535 bytes, extended (12 bytes) otherwise. `value_writer(Xcdr1Writer&)` appends
  // the value and returns `SerializeResult<void>` (or nothing). Its failure is returned
  // unchanged, leaving the zero placeholder and the partial value in the buffer: the caller
  // then drops the writer.
  template <class F>
  SerializeResult<void> write_member(std::uint32_t member_id, bool must_understand,
                                     F&& value_writer) {
    const std::size_t header = begin_member(member_id);
    if (auto r = run_value_writer(value_writer, *this); !r) return r;
    end_member(header, member_id, must_understand);
    return {};
  }

  // The same for an encoding step answering `DdsResult<void>` (dynamic values); its failure
  // becomes `SerializationError` with the error's display text.
  template <class F>
  SerializeResult<void> write_member_with(std::uint32_t member_id, bool must_understand, F&& step) {
    const std::size_t header = begin_member(member_id);
    if (auto r = run_dds_step(step, *this); !r) return r;
    end_member(header, member_id, must_understand);
    return {};
  }

  // Closes a member list with the list-end header (0x3f02, length 0).
  void write_sentinel();

 private:
  // Aligns to 4 and reserves the header as zeros; answers its position.
  std::size_t begin_member(std::uint32_t member_id);
  // Fills in the header at `header` from the bytes written since.
  void end_member(std::size_t header, std::uint32_t member_id, bool must_understand);
};

}  // namespace zorvane::serialize::cdr
