#include "xtypes/md5.hpp"

#include <gtest/gtest.h>

#include <string>

#include "serialize/cdr_test_util.hpp"

namespace zorvane::xtypes {
namespace {

// The digest as the reference lists print it: hex pairs without blanks.
std::string hex(const Md5Digest& digest) {
  std::string out = serialize::cdr::test::hex(digest);
  std::erase(out, ' ');
  return out;
}

TEST(Md5, GivesTheReferenceDigests) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      // Either side of the last byte that leaves room for the length in the final block.
      {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
      {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
      {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
  };
  for (const auto& [text, digest] : cases) EXPECT_EQ(hex(md5(text)), digest) << text;
}

}  // namespace
}  // namespace zorvane::xtypes
