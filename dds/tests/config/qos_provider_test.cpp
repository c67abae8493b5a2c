// The QoS provider: QoS paths and base_name chains, the default profile, and loading JSON and
// XML files.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "common/child_process.hpp"
#include "config/json/qos_path.hpp"
#include "config/json/qos_provider.hpp"
#include "config/types/read.hpp"

namespace zorvane::config::json {
namespace {

using types::DataWriterQos;

// A provider holding the libraries of one JSON root.
QosProvider provider_of(std::string_view json) {
  // Reads the text as a root and hands its libraries to a new provider. Only the libraries are
  // passed on; domain and participant declarations in the text would be dropped here.
  QosProvider provider;
  auto document = types::read_json_text<types::QosDocument>(json);
  // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
  // function that returns one. The check below therefore has to guard the use of the document, and
  // a bad text yields an empty provider plus a failed test.
  EXPECT_TRUE(document) << document.error().text();
  if (document) {
    for (auto& [key, library] : document->libraries) {
      // add_library takes no key, so the map key is carried over in the name; without this a
      // library whose name differs from its key would be filed under the wrong one.
      library.name = key;
      provider.add_library(std::move(library));
    }
  }
  return provider;
}

// The depth of the writer QoS found, or -1 when none is.
int depth_at(const QosProvider& provider, std::string_view path) {
  const auto qos = provider.get_datawriter_qos(path);
  if (!qos) return -1;
  // A record without a history gives 0, which keeps it apart from the -1 of a lookup that found
  // nothing.
  return qos->history ? qos->history->depth : 0;
}

// The depths tell which record a lookup reached. The name "X" exists twice on purpose of the
// lookup rules: as a profile with depth 4 and as an entry of the list in "Base" with depth 5.
// Library "M" refers to "X" without having either.
constexpr std::string_view kPaths = R"({"libraries": {
  "L": {"name": "L",
    "datareader_qos": {"history": {"depth": 1}},
    "qos_profiles": [
      {"name": "One", "datawriter_qos": {"history": {"depth": 1}}},
      {"name": "List", "datawriter_qos": [{"name": "A", "history": {"depth": 2}},
                                         {"name": "B", "history": {"depth": 3}}]},
      {"name": "X", "datawriter_qos": {"history": {"depth": 4}}},
      {"name": "Base", "datawriter_qos": [{"name": "X", "history": {"depth": 5}},
                                         {"name": "Q", "base_name": "X"},
                                         {"name": "Own", "base_name": "Base::X"}]},
      {"name": "Missing", "datawriter_qos": {"base_name": "Nowhere::P::Q"}},
      {"name": "Self", "datawriter_qos": {"base_name": "Self"}},
      {"name": "Ping", "datawriter_qos": {"base_name": "Pong"}},
      {"name": "Pong", "datawriter_qos": {"base_name": "Ping"}},
      {"name": "Chain1", "datawriter_qos": {"base_name": "Chain2",
                                            "reliability": {"kind": "RELIABLE_RELIABILITY_QOS"}}},
      {"name": "Chain2", "datawriter_qos": {"base_name": "Chain3", "history": {"depth": 7}}},
      {"name": "Chain3", "datawriter_qos": {"history": {"depth": 9},
                                            "lifespan": {"duration": {"sec": 1, "nanosec": 0}}}}
    ]},
  "M": {"name": "M", "datawriter_qos": {"base_name": "X"}}}})";

TEST(QosProviderPaths, OneTwoAndThreePartPathsAndTheirBases) {
  const QosProvider provider = provider_of(kPaths);
  struct Case {
    const char* path;
    int depth;
  };
  // Two rows traced: "L::Base::Q" has the base "X", and since L has a profile of that name the
  // result is its depth 4, not the 5 of the neighbouring entry. "L::Base::Own" spells out
  // "Base::X" and so reaches that entry and its 5.
  const Case cases[] = {
      {"L", -1},  // the library's own writer QoS: none, whatever its profiles hold
      {"L::One", 1},
      {"L::List", 2},  // a list's first entry
      {"L::List::B", 3},
      {"L::List::C", -1},
      {"L::One::A", -1},  // a one-record member has no names
      {"L::Nope", -1},
      {"Nope::One", -1},
      {"L::One::A::B", -1},
      {"L::Base::Q", 4},    // "X" names the profile first
      {"L::Base::Own", 5},  // "Profile::QosName" in the same library
      {"L::Missing", -1},   // a missing base fails the whole lookup
      {"L::Self", -1},      // chains that loop end
      {"L::Ping", -1},
      {"M", -1},  // "M::X" names a profile M does not have
      {"", 1},    // the first writer QoS of all, in name order
  };
  for (const Case& c : cases) EXPECT_EQ(depth_at(provider, c.path), c.depth) << c.path;
  // The path "L" that finds no writer QoS above does find a reader QoS: each kind is looked up by
  // itself.
  EXPECT_TRUE(provider.get_datareader_qos("L"));

  // Innermost first: Chain3 under Chain2, then that under Chain1.
  const auto chained = provider.get_datawriter_qos("L::Chain1");
  ASSERT_TRUE(chained);
  // Chain1 sets no history, so it inherits one. Chain2's 7 has been laid over Chain3's 9 by then,
  // while the lifespan comes through from Chain3 untouched and the reliability is Chain1's own.
  EXPECT_EQ(chained->history->depth, 7);
  EXPECT_TRUE(chained->lifespan);
  EXPECT_TRUE(chained->reliability);
  // The merged record keeps the base_name of the record asked for, not the "Chain3" that Chain2
  // names.
  EXPECT_EQ(chained->base_name, "Chain2");
}

TEST(QosProviderPaths, ChainsEndAfterSixtyFourBases) {
  std::string profiles;
  // One base more than the limit: 65 with the limit of 64.
  const int length = static_cast<int>(kMaxBaseChain) + 1;
  // The loop runs up to and including `length`, which makes 66 profiles, P0 to P65. Each names the
  // next as its base.
  for (int i = 0; i <= length; ++i) {
    if (i) profiles += ",";
    profiles += R"({"name": "P)" + std::to_string(i) + R"(", "datawriter_qos": {)";
    // The last profile gets no base, so the chain ends there instead of in a missing name, which
    // would fail the lookup for another reason than its length. P1 then has the bases P2 to P65,
    // which is 64, and P0 has one more.
    if (i < length) profiles += R"("base_name": "P)" + std::to_string(i + 1) + R"(")";
    profiles += "}}";
  }
  const QosProvider provider =
      provider_of(R"({"libraries": {"L": {"name": "L", "qos_profiles": [)" + profiles + "]}}}");
  EXPECT_TRUE(provider.get_datawriter_qos("L::P1"));   // 64 bases
  EXPECT_FALSE(provider.get_datawriter_qos("L::P0"));  // 65
}

TEST(QosProviderPaths, BaseNamesAndPathTexts) {
  // The profile names of the library in which the base name is written. They decide how a base
  // name of one part is understood.
  const std::string_view names[] = {"X", "Y"};
  using P = QosPath;
  // A single part is a profile if the list has it. Otherwise it is the name of a QoS entry in the
  // profile at hand, or in the library itself when there is no profile, as the next two lines
  // show.
  EXPECT_EQ(P::resolve_base_name("X", "L", "P", names), (P{"L", "X", std::nullopt}));
  EXPECT_EQ(P::resolve_base_name("Z", "L", "P", names), (P{"L", "P", "Z"}));
  EXPECT_EQ(P::resolve_base_name("Z", "L", std::nullopt, names), (P{"L", std::nullopt, "Z"}));
  // Two parts stay within the same library, as profile and QoS name; three parts name the library
  // too, and four resolve to nothing.
  EXPECT_EQ(P::resolve_base_name("A::B", "L", "P", names), (P{"L", "A", "B"}));
  EXPECT_EQ(P::resolve_base_name("K::A::B", "L", "P", names), (P{"K", "A", "B"}));
  EXPECT_FALSE(P::resolve_base_name("a::b::c::d", "L", "P", names));
  // The missing profile leaves no gap in the text, so "L::Z" looks just like the path of a profile
  // Z. The text alone does not tell the two apart.
  EXPECT_EQ((P{"L", std::nullopt, "Z"}).text(), "L::Z");
  // Empty parts are kept rather than refused: "::" parses as an empty library name and an empty
  // profile name.
  EXPECT_EQ(P::parse("::"), (P{"", "", std::nullopt}));
  EXPECT_FALSE(split_scoped_pair("A::B::C"));
  EXPECT_EQ(split_scoped_pair("A::B"), (std::pair<std::string_view, std::string_view>{"A", "B"}));
}

TEST(QosProviderDefaults, FirstMarkedProfileByLibraryName) {
  EXPECT_FALSE(QosProvider().default_profile_path());
  const QosProvider provider = provider_of(R"({"libraries": {
      "B": {"name": "B", "qos_profiles": [{"name": "P", "is_default_profile": true}]},
      "A": {"name": "A", "qos_profiles": [{"name": "N"}, {"name": "Q", "is_default_profile": true},
                                         {"name": "R", "is_default_profile": true}]}}})");
  // "B" stands first in the document, but libraries are taken in name order, so "A" wins. Within
  // it the profiles keep their list order: N is not marked, Q is the first that is, and R is not
  // reached.
  EXPECT_EQ(provider.default_profile_path(), "A::Q");
}

class QosFiles : public testing::Test {
 protected:
  std::string write(const std::string& name, const std::string& text) {
    const std::string path = (dir_.path() / name).string();
    // The stream is a temporary that closes at the end of this statement, so the text is written
    // out before the path is handed back. Writing to the same name again replaces the content,
    // which rows sharing a name rely on.
    std::ofstream(path) << text;
    return path;
  }
  test_support::TempDir dir_;
};

// The participant refers to "DL::D", which no file here declares. Loading still succeeds, because
// references are followed when a participant is resolved and not when its file is read.
constexpr const char* kJson =
    R"({"libraries": {"L": {"name": "L", "qos_profiles": [{"name": "P",
        "datawriter_qos": {"history": {"depth": 3}}}]}},
        "participant_libraries": {"PL": {"name": "PL", "domain_participants": [
          {"name": "P1", "domain_ref": "DL::D"}]}}})";
// Also a library "L", but with profile Q in place of P, which lets a test see whether a second
// load replaces or merges.
constexpr const char* kXml = R"(<dds><qos_library name="L"><qos_profile name="Q">
    <datawriter_qos><history><depth>6</depth></history></datawriter_qos></qos_profile>
    </qos_library></dds>)";

TEST_F(QosFiles, ReaderChosenByExtensionThenContent) {
  struct Case {
    const char* name;
    std::string text;
    const char* error;  // null when it loads
  };
  const std::string parse_json =
      "Failed to parse QoS JSON: expected QosLibrary or { libraries: {...} }";
  // The extension is compared without regard to case and, when it is .json or .xml, settles the
  // reader even if the content is of the other kind. For "a.conf" the content decides, and white
  // space before the first "<" does not hide the XML.
  const Case cases[] = {
      {"a.json", kJson, nullptr},
      {"a.XML", kXml, nullptr},
      {"a.JSON", kXml, parse_json.c_str()},
      {"a.conf", std::string(" \n\t") + kXml, nullptr},
      {"a.conf", kJson, nullptr},
      {".xml", kJson, nullptr},  // a leading dot is no extension
      {"a.xml", kJson, "XML QoS: parse error: "},
      {"a.json", R"({"name": "X", "libraries": {"L": {"name": 5}}})", parse_json.c_str()},
      {"a.json", R"({"domain_libraries": {}})", parse_json.c_str()},
      {"a.json", "\xff", "Failed to read QoS file: stream did not contain valid UTF-8"},
  };
  for (const Case& c : cases) {
    // A new provider for each row, so that the check for an empty document after a failure sees
    // nothing left by an earlier row.
    QosProvider provider;
    const auto loaded = provider.load_file(write(c.name, c.text));
    if (c.error == nullptr) {
      EXPECT_TRUE(loaded) << c.name << ": " << loaded.error().message();
    } else {
      ASSERT_FALSE(loaded) << c.name;
      // rfind with position 0 tests for a prefix. The XML row gives only the start of its message,
      // since the rest is the parser's own detail.
      EXPECT_EQ(loaded.error().message().rfind(c.error, 0), 0u) << loaded.error().message();
      EXPECT_TRUE(provider.document().libraries.empty()) << c.name;
    }
  }
}

TEST_F(QosFiles, LoadsAddAndReplaceWholeLibraries) {
  QosProvider provider;
  ASSERT_TRUE(provider.load_file(write("a.json", kJson)));
  EXPECT_EQ(depth_at(provider, "L::P"), 3);
  EXPECT_TRUE(provider.find_participant("PL::P1"));  // JSON declarations are filed too
  ASSERT_TRUE(provider.load_file(write("b.xml", kXml)));
  EXPECT_EQ(depth_at(provider, "L::P"), -1);  // the second "L" replaced the first whole
  EXPECT_EQ(depth_at(provider, "L::Q"), 6);
  // The XML file declares no participants, so those from the JSON file stay; replacing works
  // library by library and does not clear the provider.
  EXPECT_TRUE(provider.find_participant("PL::P1"));

  const auto missing = provider.load_file((dir_.path() / "none.json").string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "Failed to read QoS file: No such file or directory");
  // A directory exists and so passes for a path, but it is refused with a message of its own
  // before anything is read as QoS.
  const auto directory = provider.load_file(dir_.path().string());
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error().message().rfind("Failed to read QoS file: not a regular file", 0),
            0u);

  // An XML file keeps what its earlier readers gave when a later one fails.
  const auto partial = provider.load_file(write("c.xml", R"(<dds><qos_library name="K"/>
      <domain_library><domain name="D"/></domain_library></dds>)"));
  // The QoS library K comes before the broken domain_library and stays filed although the load
  // reports an error. A failed load of an XML file can thus have changed the provider.
  ASSERT_FALSE(partial);
  EXPECT_EQ(partial.error().message(), "XML domain: invalid domain_library: missing field `name`");
  EXPECT_EQ(provider.document().libraries.count("K"), 1u);
}

TEST_F(QosFiles, FilesAboveTheBoundAreRefused) {
  // One byte above the bound. The content is nothing but spaces and would not parse either, so the
  // message about the size shows that the size is checked before the text is read.
  const std::string path = write("big.json", std::string(kMaxQosFileSize + 1, ' '));
  const auto loaded = QosProvider().load_file(path);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().message(),
            "Failed to read QoS file: larger than 16777216 bytes: " + path);
}

}  // namespace
}  // namespace zorvane::config::json
