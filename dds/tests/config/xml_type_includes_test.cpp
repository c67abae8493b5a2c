// Files and their includes: where a relative include is found, each file read once per load,
// cycles and over-deep chains refused with their paths, and only regular files of a bounded
// size read.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "config/xml_type_test_support.hpp"

namespace zorvane::config::xml {
namespace {

using testing::documents_dir;
using testing::struct_named;
namespace fs = std::filesystem;

std::string includes_dir(std::string_view relative) {
  return fs::canonical(documents_dir() / "includes" / relative).string();
}

void write(const fs::path& path, std::string_view text) { std::ofstream(path) << text; }

// A file whose only content is an include of each of `files`, and a structure `name`.
std::string including(const std::vector<std::string>& files, const std::string& name) {
  std::string text = "<dds>";
  for (const auto& f : files) text += "<include file='" + f + "'/>";
  return text + "<types><struct name='" + name + "'/></types></dds>";
}

// Enters a directory for the test's length.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const fs::path& dir) : previous_(fs::current_path()) {
    fs::current_path(dir);
  }
  ~WorkingDirectory() { fs::current_path(previous_); }

 private:
  fs::path previous_;
};

TEST(XmlTypeIncludes, ARelativeIncludeIsFoundBesideItsIncluder) {
  // Where the working directory would lead "../common/types.xml", a file that does not parse.
  test_support::TempDir dir;
  fs::create_directories(dir.path() / "work");
  fs::create_directories(dir.path() / "common");
  write(dir.path() / "common" / "types.xml", "not xml");
  WorkingDirectory here(dir.path() / "work");
  XmlTypeRegistry registry;
  const auto loaded = registry.load_types_file(includes_dir("app/types.xml"));
  ASSERT_TRUE(loaded) << loaded.error().message();
  // The included file's types come first; its typedef stands for its target.
  EXPECT_EQ(registry.names(), (std::vector<std::string_view>{"common::Unit", "app::Reading"}));
  EXPECT_EQ(struct_named(registry, "app::Reading").member_seq.at(0).common.member_type_id,
            xtypes::TypeIdentifier::string8_small(16));
  // A second top-level load finds every type as it is.
  ASSERT_TRUE(registry.load_types_file(includes_dir("app/types.xml")));
  EXPECT_EQ(registry.type_count(), 2u);
}

// A includes B and C, which both include D: D is read once (a second reading of its mutually
// referring structures would not match their registration).
TEST(XmlTypeIncludes, ADiamondReadsItsSharedFileOnce) {
  XmlTypeRegistry registry;
  const auto loaded = registry.load_types_file(includes_dir("diamond/a.xml"));
  ASSERT_TRUE(loaded) << loaded.error().message();
  EXPECT_EQ(registry.names(), (std::vector<std::string_view>{"DParent", "DChild", "B", "C", "A"}));
}

TEST(XmlTypeIncludes, AFileOnTheIncludeChainIsACycle) {
  const std::string self = includes_dir("cycle/self.xml");
  const std::string ping = includes_dir("cycle/ping.xml");
  const std::string pong = includes_dir("cycle/pong.xml");
  struct Case {
    std::string top;
    std::string expected;
  };
  for (const Case& c :
       {Case{self, self + " -> " + self}, Case{ping, ping + " -> " + pong + " -> " + ping},
        Case{pong, pong + " -> " + ping + " -> " + pong}}) {
    XmlTypeRegistry registry;
    EXPECT_EQ(registry.load_types_file(c.top).error().message(),
              "XML types: include cycle: " + c.expected);
    EXPECT_EQ(registry.type_count(), 0u);
  }
}

// What is refused before a byte is read: no file, no regular file, more than 16 MiB. A file of
// 16 MiB exactly is read.
TEST(XmlTypeIncludes, OnlyRegularFilesWithinTheSizeBoundAreRead) {
  test_support::TempDir dir;
  const fs::path top = dir.path() / "top.xml";
  fs::create_directory(dir.path() / "folder");
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  for (auto [name, size] : {std::pair{"big.xml", kMaxXmlTypesFileSize + 1},
                            std::pair{"full.xml", kMaxXmlTypesFileSize}}) {
    std::string text = "<types><struct name='Full'/></types>";
    text.resize(size, ' ');
    write(dir.path() / name, text);
  }
  write(dir.path() / "latin1.xml", "<types><struct name='\xe9'/></types>");
  const std::string canonical = fs::canonical(dir.path()).string();
  struct Case {
    std::string include;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"missing.xml",
       "Failed to resolve XML types file " + canonical + "/missing.xml: No such file or directory"},
      {"folder", "Failed to read XML types file: not a regular file: " + canonical + "/folder"},
      {"fifo", "Failed to read XML types file: not a regular file: " + canonical + "/fifo"},
      {"big.xml",
       "Failed to read XML types file: larger than 16777216 bytes: " + canonical + "/big.xml"},
      {"latin1.xml", "Failed to read XML types file: stream did not contain valid UTF-8"},
      {"full.xml", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.include);
    write(top, including({c.include}, "Top"));
    XmlTypeRegistry registry;
    const auto loaded = registry.load_types_file(top.string());
    if (c.expected.empty()) {
      ASSERT_TRUE(loaded) << loaded.error().message();
      EXPECT_EQ(registry.names(), (std::vector<std::string_view>{"Full", "Top"}));
    } else {
      ASSERT_FALSE(loaded);
      EXPECT_EQ(loaded.error().message(), c.expected);
    }
  }
  EXPECT_EQ(XmlTypeRegistry().load_types_file("missing.xml").error().message(),
            "Failed to resolve XML types file missing.xml: No such file or directory");
}

TEST(XmlTypeIncludes, IncludeChainsAreBounded) {
  test_support::TempDir dir;
  // f0 includes f1 (an absolute path), which includes f2, ... up to f<last>.
  auto chain = [&](std::size_t last) {
    for (std::size_t i = 0; i <= last; ++i) {
      const std::vector<std::string> next =
          i == last ? std::vector<std::string>{}
                    : std::vector<std::string>{(i == 0 ? (dir.path() / "f1.xml").string()
                                                       : "f" + std::to_string(i + 1) + ".xml")};
      write(dir.path() / ("f" + std::to_string(i) + ".xml"),
            including(next, "S" + std::to_string(i)));
    }
    return (dir.path() / "f0.xml").string();
  };
  XmlTypeRegistry at_bound;
  const auto loaded = at_bound.load_types_file(chain(kMaxXmlIncludeDepth));
  ASSERT_TRUE(loaded) << loaded.error().message();
  EXPECT_EQ(at_bound.names().front(), "S32");
  XmlTypeRegistry beyond;
  EXPECT_EQ(
      beyond.load_types_file(chain(kMaxXmlIncludeDepth + 1)).error().message(),
      "XML types: include depth exceeds 32 at " + fs::canonical(dir.path()).string() + "/f33.xml");
  EXPECT_EQ(beyond.type_count(), 0u);
}

// The first failing include ends the load: what the includes before it registered stays, the
// includer's own types are not loaded.
TEST(XmlTypeIncludes, AFailingIncludeKeepsTheTypesOfThoseBefore) {
  test_support::TempDir dir;
  write(dir.path() / "good.xml", "<types><struct name='Good'/></types>");
  write(dir.path() / "bad.xml", "<types><struct name='Bad'><member/></struct></types>");
  write(dir.path() / "later.xml", "<types><struct name='Later'/></types>");
  write(dir.path() / "top.xml", including({"good.xml", "bad.xml", "later.xml"}, "Top"));
  XmlTypeRegistry registry;
  EXPECT_EQ(registry.load_types_file((dir.path() / "top.xml").string()).error().message(),
            "XML types (1:27): missing attribute 'name'");
  EXPECT_EQ(registry.names(), (std::vector<std::string_view>{"Good"}));
}

}  // namespace
}  // namespace zorvane::config::xml
