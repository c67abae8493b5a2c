/*
 * Checks how TypeObjectV1 takes apart the older parameter-list form of a type object: byte order,
 * member runs, length limits and the search for type names. The inputs are put together byte by
 * byte with a small builder that can write either byte order and also malformed runs. parse()
 * deals with the encapsulation header, or tries both orders without one, then splits the payload
 * into members and scans them for names; decode_members() is tested alone on payloads without that
 * header. Failures are compared by their exact error text.
 */
#include "xtypes/type_object_v1.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xtypes/type_object_debug.hpp"

namespace zorvane::xtypes {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Strings = std::vector<std::string>;

// Builds a run of XCDR1 parameters in one byte order.
class Params {
 public:
  // Members are initialised in the order they are declared, so prefix_ reads the size before
  // bytes_ takes the prefix over by move. The prefix does not count for alignment.
  explicit Params(bool little_endian, Bytes prefix = {})
      : little_endian_(little_endian), prefix_(prefix.size()), bytes_(std::move(prefix)) {}

  Params& word16(std::uint16_t v) { return put(v, 2); }
  Params& word32(std::uint32_t v) { return put(v, 4); }
  Params& text(const std::string& s) {
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return *this;
  }
  // Pads with zeros to a multiple of 4, counted from the end of the prefix.
  Params& align() {
    while ((bytes_.size() - prefix_) % 4 != 0) bytes_.push_back(0);
    return *this;
  }
  // Alignment comes before the header, not after the value, so the last member leaves no padding
  // behind it. The length is cut to 16 bits, so a value must stay below 65536 bytes.
  Params& member(const Bytes& value, std::uint16_t id = 0x0001) {
    align().word16(id).word16(static_cast<std::uint16_t>(value.size()));
    bytes_.insert(bytes_.end(), value.begin(), value.end());
    return *this;
  }
  Params& member(const Params& value, std::uint16_t id = 0x0001) {
    return member(value.bytes(), id);
  }
  // The closing entry: id 0x3F02 with length 0, aligned like a member.
  Params& sentinel() { return align().word16(0x3F02).word16(0); }
  const Bytes& bytes() const { return bytes_; }

 private:
  // Little-endian shifts rise and big-endian ones fall: 0x0102 with width 2 uses shifts 0, 8 and
  // gives 02 01, or 8, 0 and gives 01 02.
  Params& put(std::uint32_t v, int width) {
    for (int i = 0; i < width; ++i) {
      int shift = little_endian_ ? 8 * i : 8 * (width - 1 - i);
      bytes_.push_back(static_cast<std::uint8_t>(v >> shift));
    }
    return *this;
  }

  bool little_endian_;
  std::size_t prefix_;
  Bytes bytes_;
};

// A candidate name as it sits in a member: its length word (counting the final zero) and text.
Params name(bool little_endian, const std::string& s) {
  Params p(little_endian);
  // The final zero needs the counted constructor, since the literal "\0" would convert to an empty
  // string.
  p.word32(static_cast<std::uint32_t>(s.size() + 1)).text(s).text(std::string(1, '\0'));
  return p;
}

const Bytes kLittleHeader{0x00, 0x01, 0x00, 0x00};
const Bytes kBigHeader{0x00, 0x00, 0x00, 0x00};

TEST(TypeObjectV1, EncapsulationHeaderFixesByteOrderAndRawKeepsIt) {
  // raw must hold the whole input, encapsulation header included, and the second result is the
  // number of bytes used.
  Params le(true, kLittleHeader);
  le.member(Bytes{1, 2, 3, 4, 5, 6, 7, 8});
  auto parsed = TypeObjectV1::parse(le.bytes());
  ASSERT_TRUE(parsed) << parsed.error().to_string();
  EXPECT_TRUE(parsed->first.little_endian);
  EXPECT_EQ(parsed->first.raw, le.bytes());
  EXPECT_EQ(parsed->second, le.bytes().size());

  // Identifiers 0 and 2 are big-endian, 1 and 3 little-endian; a header never falls back.
  for (std::uint8_t id : {0, 1, 2, 3}) {
    const bool little = id % 2 == 1;
    Params p(little, Bytes{0x00, id, 0x00, 0x00});
    p.member(name(little, "Foo"));
    auto r = TypeObjectV1::parse(p.bytes());
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(r->first.little_endian, little) << int{id};
    EXPECT_EQ(r->first.type_names, Strings{"Foo"}) << int{id};
  }
  // The big-endian length 00 08 reads as 0x0800 = 2048 in the little-endian order that the header
  // demands.
  Params wrong(false, kLittleHeader);
  // Round brackets make eight zero bytes; braces would make a single byte of value 8.
  wrong.member(Bytes(8));
  EXPECT_EQ(TypeObjectV1::parse(wrong.bytes()).error().text(),
            "v1 TypeObject: member length 2048 overruns payload (little_endian=true)");
}

TEST(TypeObjectV1, WithoutHeaderBigEndianIsTheFallback) {
  // Read little-endian the first member claims 0x0400 bytes; big-endian it has 4.
  Params be(false);
  // The value takes 4 + 3 + 1 = 8 bytes, so the run starts 00 05 00 08. Id 5 matters: with the
  // default id 1 the first two bytes would look like a little-endian encapsulation header.
  be.member(name(false, "Abc"), 0x0005);
  ASSERT_EQ(be.bytes()[0], 0x00);
  ASSERT_EQ(be.bytes()[1], 0x05);
  auto parsed = TypeObjectV1::parse(be.bytes());
  ASSERT_TRUE(parsed) << parsed.error().to_string();
  EXPECT_FALSE(parsed->first.little_endian);
  EXPECT_EQ(parsed->first.type_names, Strings{"Abc"});
  EXPECT_EQ(parsed->first.raw, be.bytes());

  // Both orders fail: the little-endian error is the one reported.
  Params neither(true);
  // Both halves of the length 0x0101 are equal, so either order reads 257 with 4 bytes left. The
  // first byte is 05, so this is not taken for a header.
  neither.word16(0x0105).word16(0x0101).word32(0);
  EXPECT_EQ(TypeObjectV1::parse(neither.bytes()).error().text(),
            "v1 TypeObject: member length 257 overruns payload (little_endian=true)");
}

// An input that yields no member at all is an error, whether it is empty, too short for a member
// header, or closed by a sentinel straight away.
TEST(TypeObjectV1, NoMembers) {
  const Bytes cases[] = {
      {},
      {0x01},
      {0x05, 0x00, 0x00},
      kLittleHeader,
      Params(true, kLittleHeader).sentinel().word32(0).bytes(),
      Params(false, kBigHeader).sentinel().bytes(),
      // An extended header without its 8 bytes cannot be read: the run just ends.
      Params(true).word16(0x3F01).word16(8).word32(1).bytes(),
  };
  for (const auto& value : cases) {
    auto r = TypeObjectV1::parse(value);
    ASSERT_FALSE(r) << value.size();
    EXPECT_EQ(r.error().text(), "v1 TypeObject: no members decoded") << value.size();
  }
}

TEST(TypeObjectV1, MemberRunEndsAtSentinelOrShortTail) {
  Params p(true);
  // The one-byte value is followed by three zeros of padding, then an empty member, then three
  // bytes that are too few for another header. The empty member still counts, and the ids do not
  // appear in the result.
  p.member(Bytes{9}, 0x4123).member(Bytes{}).text("xyz");
  auto members = TypeObjectV1::decode_members(p.bytes(), true);
  ASSERT_TRUE(members) << members.error().to_string();
  EXPECT_EQ(*members, (std::vector<Bytes>{{9}, {}}));

  // Nothing after the sentinel is read, not even a member that would overrun.
  Params q(true);
  // The entry after the sentinel claims 65535 bytes, so reading on would give an error in place of
  // one member.
  q.member(Bytes{1, 2}).sentinel().word16(1).word16(0xFFFF);
  members = TypeObjectV1::decode_members(q.bytes(), true);
  ASSERT_TRUE(members) << members.error().to_string();
  EXPECT_EQ(*members, (std::vector<Bytes>{{1, 2}}));

  // The extended form carries a 32-bit length.
  Params x(false);
  // Id 0x3F01 with length 8 announces two more words, the real id 0x12345 and the real length 3,
  // and the value follows them.
  x.word16(0x3F01).word16(8).word32(0x12345).word32(3).text("abc");
  members = TypeObjectV1::decode_members(x.bytes(), false);
  ASSERT_TRUE(members) << members.error().to_string();
  EXPECT_EQ(*members, (std::vector<Bytes>{{'a', 'b', 'c'}}));
}

// Lengths are checked against the bytes that are left: in the first case 5 are claimed and 4
// remain. The values near 2^32 would wrap if the check added or rounded them in 32 bits. A member
// decoded earlier does not save the parse.
TEST(TypeObjectV1, HostileLengthsOverrun) {
  struct Case {
    Bytes value;
    const char* error;
  } cases[] = {
      {Params(true, kLittleHeader).member(Bytes(8)).word16(1).word16(5).word32(0).bytes(),
       "v1 TypeObject: member length 5 overruns payload (little_endian=true)"},
      {Params(false, kBigHeader).word16(1).word16(0xFFFF).bytes(),
       "v1 TypeObject: member length 65535 overruns payload (little_endian=false)"},
      {Params(true, kLittleHeader).word16(0x3F01).word16(8).word32(1).word32(0xFFFFFFFF).bytes(),
       "v1 TypeObject: member length 4294967295 overruns payload (little_endian=true)"},
      {Params(false, kBigHeader).word16(0x3F01).word16(8).word32(1).word32(0xFFFFFFFC).bytes(),
       "v1 TypeObject: member length 4294967292 overruns payload (little_endian=false)"},
  };
  for (const auto& c : cases) {
    auto r = TypeObjectV1::parse(c.value);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), c.error);
  }
}

// The full input is 40 bytes. Cuts of 18 to 23 bytes hold the first member and a tail too short
// for a header, so they parse. From 24 to 34 the second header claims 11 bytes that are not all
// there, so the parse fails; from 35 on both names are complete.
TEST(TypeObjectV1, EveryTruncationFailsOrKeepsWhatRemains) {
  Params p(true, kLittleHeader);
  p.member(name(true, "First")).member(name(true, "Second")).sentinel();
  const Bytes& full = p.bytes();
  for (std::size_t n = 0; n <= full.size(); ++n) {
    Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
    auto r = TypeObjectV1::parse(cut);
    if (!r) {
      EXPECT_TRUE(r.error().text().starts_with("v1 TypeObject: ")) << n;
      continue;
    }
    EXPECT_EQ(r->first.raw, cut);
    EXPECT_EQ(r->second, n);
    EXPECT_EQ(r->first.type_names.front(), "First") << n;
  }
}

// 1024 members is the last count accepted; one more turns the whole parse into an error, not a
// shortened list.
TEST(TypeObjectV1, MemberCap) {
  Params ok(true, kLittleHeader);
  for (int i = 0; i < 1024; ++i) ok.member(Bytes{});
  auto r = TypeObjectV1::parse(ok.bytes());
  ASSERT_TRUE(r) << r.error().to_string();
  // decode_members() expects the payload alone, so the 4 header bytes are skipped.
  EXPECT_EQ(
      TypeObjectV1::decode_members(Bytes(ok.bytes().begin() + 4, ok.bytes().end()), true)->size(),
      1024u);

  ok.member(Bytes{});
  EXPECT_EQ(TypeObjectV1::parse(ok.bytes()).error().text(), "v1 TypeObject: too many members");
}

// A candidate is a length word of 2 to 256, counting the final zero, followed by that many bytes:
// 255 letters give 256 and pass, 256 letters give 257 and do not. The text must start with a
// letter or underscore, and a space, a delete character or a missing final zero rules it out.
TEST(TypeObjectV1, TypeNameCandidates) {
  // Wraps the bytes as the single member of a valid little-endian run, so parsing succeeds and the
  // name list alone varies.
  auto scan = [](const Params& member) {
    Params p(true, kLittleHeader);
    p.member(member);
    auto r = TypeObjectV1::parse(p.bytes());
    EXPECT_TRUE(r) << r.error().to_string();
    return r ? r->first.type_names : Strings{};
  };
  // Writes a length word that need not agree with the text after it, for the cases where the two
  // differ.
  auto raw = [](std::uint32_t word, const std::string& text) {
    Params p(true);
    p.word32(word).text(text);
    return p;
  };
  // Texts with zeros inside are built with an explicit length, as a plain literal would end at the
  // first zero.
  struct Case {
    const char* what;
    Params member;
    Strings names;
  } cases[] = {
      {"shortest name", name(true, "A"), {"A"}},
      {"underscore first", name(true, "_x1"), {"_x1"}},
      {"longest name", name(true, std::string(255, 'z')), {std::string(255, 'z')}},
      {"only the final zero", raw(1, std::string(4, '\0')), {}},
      {"too long", name(true, std::string(256, 'z')), {}},
      {"digit first", name(true, "1abc"), {}},
      {"space inside", name(true, "ab c"), {}},
      {"delete inside", name(true, "ab\x7f"), {}},
      {"no final zero", raw(4, "abcd"), {}},
      {"beyond the member", raw(8, std::string("ab\0", 3)), {}},
      {"member of 3 bytes", Params(true).text(std::string("\x02\0\0", 3)), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(scan(c.member), c.names) << c.what;

  // After a name the scan resumes at the next multiple of 4 past it: 4 + 5 bytes end at 9, so
  // the next candidate is at 12 and the padding is never read; 4 + 8 bytes end at 12 itself.
  EXPECT_EQ(scan(Params(true)
                     .word32(5)
                     .text(std::string("Abcd\0\0\0\0", 8))
                     .word32(3)
                     .text(std::string("Xy\0", 3))),
            (Strings{"Abcd", "Xy"}));
  EXPECT_EQ(scan(Params(true)
                     .word32(8)
                     .text(std::string("Abcdefg\0", 8))
                     .word32(2)
                     .text(std::string("Q\0", 2))),
            (Strings{"Abcdefg", "Q"}));

  // A rejected candidate moves the scan on by 4 only: the name inside it is found.
  EXPECT_EQ(scan(Params(true).word32(12).word32(4).text(std::string("Abc\0", 4)).word32(0)),
            (Strings{"Abc"}));
}

TEST(TypeObjectV1, NamesAreListedOnceInOrderOfDiscovery) {
  Params p(false, kBigHeader);
  Params second(false);
  // Holds two candidates: B with two bytes of padding, then A at offset 8. A was already found in
  // the first member, so it is not added again.
  second.word32(2).text(std::string("B\0\0\0", 4)).word32(2).text(std::string("A\0", 2));
  p.member(name(false, "A")).member(second).member(name(false, "B")).member(Bytes{1, 2, 3});
  auto r = TypeObjectV1::parse(p.bytes());
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(r->first.type_names, (Strings{"A", "B"}));
  EXPECT_FALSE(r->first.little_endian);
}

// raw prints as decimal bytes: 4 of header, id 1, length 6, the length word 2, then 84 for T and
// its final zero.
TEST(TypeObjectV1, DebugForm) {
  Params p(true, kLittleHeader);
  p.member(name(true, "T"));
  auto r = TypeObjectV1::parse(p.bytes());
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(debug_string(r->first),
            "TypeObjectV1 { raw: [0, 1, 0, 0, 1, 0, 6, 0, 2, 0, 0, 0, 84, 0], little_endian: "
            "true, type_names: [\"T\"] }");
}

}  // namespace
}  // namespace zorvane::xtypes
