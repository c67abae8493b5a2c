#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "serialize/cdr/cdr_writer.hpp"
#include "serialize/cdr/extensibility_kind.hpp"
#include "serialize/error.hpp"

namespace zorvane::serialize::cdr {

// What the first 4 bytes of a member's value mean, so the member write may let them serve as
// the EMHEADER's NEXTINT instead of inserting one.
enum class LengthHint : std::uint8_t {
  None = 0,     // anything
  Seq4 = 1,     // element count of a sequence of 4-byte elements
  Seq8 = 2,     // element count of a sequence of 8-byte elements
  Dheader = 3,  // count of the bytes that follow (a DHEADER, or an octet sequence's count)
};

// Writes XCDR2 bytes: alignment at most 4, counted from index 0 of the buffer (the start of
// the encapsulation header when one is written, else of the body). DHEADERs and EMHEADERs are
// reserved as zeros and patched once the size is known.
class Xcdr2Writer : public CdrWriter {
 public:
  // An empty writer with room for `capacity` bytes.
  Xcdr2Writer(bool little_endian, ExtensibilityKind extensibility, std::size_t capacity);
  // Writes into `buf`, whose contents are dropped and whose capacity is reused; take it back
  // with `into_bytes`.
  static Xcdr2Writer with_buffer(std::vector<std::uint8_t>&& buf, bool little_endian,
                                 ExtensibilityKind extensibility);

  ExtensibilityKind extensibility() const { return extensibility_; }

  // The 4-byte header: CDR2 / D_CDR2 / PL_CDR2 by extensibility, little- or big-endian.
  void write_encapsulation_header();

  // Aligns to 4 and appends a zero DHEADER; answers its position.
  std::size_t reserve_dheader();
  // Stores at `pos` the number of bytes written after the DHEADER there.
  void finish_dheader(std::size_t pos);

  // One mutable member behind an EMHEADER whose length code is chosen from the value's size
  // and `hint`. `value_writer(Xcdr2Writer&)` appends the value and returns
  // `SerializeResult<void>` (or nothing). A member id of 2^28 or more fails with
  // `InvalidMemberId` before anything is appended; a failing value is returned unchanged,
  // leaving partial output behind (the caller drops the writer).
  template <class F>
  SerializeResult<void> write_member(std::uint32_t member_id, bool must_understand, LengthHint hint,
                                     F&& value_writer) {
    auto header = begin_member(member_id);
    if (!header) return tl::unexpected(std::move(header.error()));
    if (auto r = run_value_writer(value_writer, *this); !r) return r;
    end_member(*header, member_id, must_understand, hint);
    return {};
  }

  // The same for an encoding step answering `DdsResult<void>` (dynamic values), without
  // hints; its failure becomes `SerializationError` with the error's display text.
  template <class F>
  SerializeResult<void> write_member_with(std::uint32_t member_id, bool must_understand, F&& step) {
    auto header = begin_member(member_id);
    if (!header) return tl::unexpected(std::move(header.error()));
    if (auto r = run_dds_step(step, *this); !r) return r;
    end_member(*header, member_id, must_understand, LengthHint::None);
    return {};
  }

 private:
  Xcdr2Writer(std::vector<std::uint8_t>&& buf, bool little_endian, ExtensibilityKind extensibility);

  // Checks the id, aligns to 4 and reserves the EMHEADER; answers its position.
  SerializeResult<std::size_t> begin_member(std::uint32_t member_id);
  // Chooses the length code, inserts a NEXTINT when none of the others fits, stores the
  // EMHEADER.
  void end_member(std::size_t header, std::uint32_t member_id, bool must_understand,
                  LengthHint hint);

  ExtensibilityKind extensibility_;
};

}  // namespace zorvane::serialize::cdr
