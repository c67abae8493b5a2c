/*
 * Fixes the two text forms of `SerializeError` and its equality. The display form is a message for
 * people, and other tests compare against it word for word; the debug form gives the variant's
 * name with its payload. Errors are built through the static factory functions, one for each kind,
 * and then turned into text or compared.
 */
#include "serialize/error.hpp"

#include <gtest/gtest.h>

namespace zorvane::serialize {
namespace {

TEST(SerializeError, DisplayAndDebugForms) {
  // The empty braces set all 14 bytes to zero. The two hashes differ in value and in position, so
  // the text shows that bytes are printed in index order and that the first argument is the
  // expected hash.
  SerializeError::TypeHash a{}, b{};
  a[1] = 17;
  b[0] = 255;
  struct Case {
    // Numbers are formatted differently in the two forms. An encapsulation id of 10 is displayed
    // as four upper-case hex digits, 0x000A, but appears in decimal in the debug form. Member ids
    // are displayed in lower-case hex; 0x10000000 is the smallest value that no longer fits in 28
    // bits.
    SerializeError error;
    std::string display;
    // Text payloads are quoted in this form, while numbers stand bare.
    std::string debug;
  } cases[] = {
      {SerializeError::insufficient_data(), "Insufficient data for operation", "InsufficientData"},
      {SerializeError::invalid_encapsulation(4), "Invalid encapsulation ID: 0x0004",
       "InvalidEncapsulation(4)"},
      {SerializeError::invalid_encapsulation(10), "Invalid encapsulation ID: 0x000A",
       "InvalidEncapsulation(10)"},
      {SerializeError::invalid_encapsulation(0x12), "Invalid encapsulation ID: 0x0012",
       "InvalidEncapsulation(18)"},
      {SerializeError::invalid_string(), "Invalid UTF-8 string in data", "InvalidString"},
      {SerializeError::invalid_character(), "Invalid character in data", "InvalidCharacter"},
      {SerializeError::invalid_wide_character(), "Invalid wide character in data",
       "InvalidWideCharacter"},
      {SerializeError::serialization("Sequence length exceeds u32::MAX"),
       "Serialization error: Sequence length exceeds u32::MAX",
       "SerializationError(\"Sequence length exceeds u32::MAX\")"},
      {SerializeError::deserialization(
           "Object size mismatch: read 8 bytes but DHEADER indicates 4 bytes"),
       "Deserialization error: Object size mismatch: read 8 bytes but DHEADER indicates 4 bytes",
       "DeserializationError(\"Object size mismatch: read 8 bytes but DHEADER indicates 4 "
       "bytes\")"},
      {SerializeError::invalid_extensibility(), "Invalid extensibility", "InvalidExtensibility"},
      {SerializeError::invalid_member_header(), "Invalid member header", "InvalidMemberHeader"},
      {SerializeError::type_hash_mismatch(a, b),
       "Type hash mismatch: expected [0, 17, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0], got [255, 0, 0, "
       "0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]",
       "TypeHashMismatch([0, 17, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0], [255, 0, 0, 0, 0, 0, 0, 0, "
       "0, 0, 0, 0, 0, 0])"},
      {SerializeError::invalid_enum_discriminant(-1), "Invalid enum discriminant: -1",
       "InvalidEnumDiscriminant(-1)"},
      {SerializeError::invalid_union_discriminant(7), "Invalid union discriminant: 7",
       "InvalidUnionDiscriminant(7)"},
      {SerializeError::slice_conversion(), "Slice conversion error", "SliceConversionError"},
      {SerializeError::invalid_member_id(0xffffffff),
       "EMHEADER member_id exceeds 28 bits: 0xffffffff", "InvalidMemberId(4294967295)"},
      {SerializeError::invalid_member_id(0x10000000),
       "EMHEADER member_id exceeds 28 bits: 0x10000000", "InvalidMemberId(268435456)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.to_string(), c.display);
    EXPECT_EQ(c.error.debug_string(), c.debug);
  }
}

TEST(SerializeError, EqualityComparesPayloads) {
  // Two errors are equal when both the kind and the payload match. The same text under another
  // kind is a different error, and so is the same kind with another number.
  EXPECT_EQ(SerializeError::deserialization("a"), SerializeError::deserialization("a"));
  EXPECT_NE(SerializeError::deserialization("a"), SerializeError::deserialization("b"));
  EXPECT_NE(SerializeError::deserialization("a"), SerializeError::serialization("a"));
  EXPECT_NE(SerializeError::invalid_enum_discriminant(1),
            SerializeError::invalid_enum_discriminant(2));
}

}  // namespace
}  // namespace zorvane::serialize
