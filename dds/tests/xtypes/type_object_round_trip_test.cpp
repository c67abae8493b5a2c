// Generated objects of all six kinds through the byte forms: whatever the writers produce, the
// readers must give back.
#include <gtest/gtest.h>

#include "xtypes/type_object_debug.hpp"
#include "xtypes/type_object_generator.hpp"
#include "xtypes/type_object_xcdr2_reader.hpp"
#include "xtypes/type_object_xcdr2_writer.hpp"

namespace zorvane::xtypes {
namespace {

// Compares whole objects, which needs the canonical generator: values that the form leaves out or
// rewrites would come back different although reading went well.
TEST(TypeObjectRoundTrip, CanonicalFormReadsBackEqual) {
  test::TypeObjectGenerator generator(20261215, /*canonical=*/true);
  for (int i = 0; i < 2000; ++i) {
    const TypeObject object = generator.next();
    std::vector<std::uint8_t> bytes = serialize_type_object_xcdr2(object);
    // Taken before the extra bytes are added, since the reader must report the length of the form
    // and not that of the buffer.
    const std::size_t written = bytes.size();
    bytes.insert(bytes.end(), {0xAB, 0xCD, 0xEF});  // a reply's buffer goes on past the form
    auto read = deserialize_type_object_xcdr2(bytes);
    ASSERT_TRUE(read) << read.error().to_string() << "\n" << debug_string(object);
    EXPECT_EQ(read->second, written);
    ASSERT_EQ(read->first, object) << debug_string(object) << "\n" << debug_string(read->first);
    // The hash must also agree, as peers identify a type by it.
    EXPECT_EQ(compute_equivalence_hash(read->first), compute_equivalence_hash(object));
  }
}

// Here the generator is not limited to canonical values, and the check is on bytes: the object
// read back is written again and must give the same run, while the objects themselves are not
// compared.
TEST(TypeObjectRoundTrip, ClassicFormIsByteIdenticalAfterReading) {
  test::TypeObjectGenerator generator(4242);
  for (int i = 0; i < 2000; ++i) {
    const TypeObject object = generator.next();
    std::vector<std::uint8_t> bytes = object.serialize_without_header();
    const std::vector<std::uint8_t> written = bytes;
    bytes.insert(bytes.end(), {0x01, 0x02});
    auto read = TypeObject::deserialize(bytes);
    ASSERT_TRUE(read) << read.error().to_string() << "\n" << debug_string(object);
    EXPECT_EQ(read->second, written.size());
    EXPECT_EQ(read->first.serialize_without_header(), written) << debug_string(object);
  }
}

// Identifiers alone, unbounded strings and nested collections included. The spare byte at the end
// must stay unread, so the reported length has to be exact.
TEST(TypeObjectRoundTrip, CompactIdentifiersReadBackEqual) {
  test::TypeObjectGenerator generator(7);
  for (int i = 0; i < 2000; ++i) {
    const TypeIdentifier id = generator.identifier();
    std::vector<std::uint8_t> bytes;
    id.serialize(bytes);
    const std::size_t written = bytes.size();
    bytes.push_back(0x5A);
    auto read = TypeIdentifier::deserialize(bytes);
    ASSERT_TRUE(read) << read.error().to_string() << "\n" << debug_string(id);
    EXPECT_EQ(read->second, written);
    EXPECT_EQ(read->first, id) << debug_string(id);
  }
}

}  // namespace
}  // namespace zorvane::xtypes
