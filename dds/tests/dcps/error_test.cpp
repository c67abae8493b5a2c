/*
 * Pins down the two text forms of DdsError, its equality, and how it travels inside a DdsResult.
 * Tables pair each error with its expected to_string() and debug_string() output, and loops
 * compare both. The last test builds failed results through fail_with and fail, then reads the
 * error back.
 */
#include "infrastructure/error.hpp"

#include <gtest/gtest.h>

namespace zorvane::infrastructure {
namespace {

using Kind = DdsError::Kind;

TEST(DdsError, DisplayAndDiagnosticFormsOfEveryKind) {
  struct Case {
    DdsError error;
    const char* display;
    const char* debug;
  } cases[] = {
      {DdsError::error("lost parent"), "Error: lost parent", "Error(\"lost parent\")"},
      {DdsError(Kind::Unsupported), "Unsupported operation", "Unsupported"},
      {DdsError(Kind::BadParameter), "Bad parameter", "BadParameter"},
      // Another kind carrying a text shows it after the kind.
      {DdsError::with_text(Kind::BadParameter, "type \"A\""), "Bad parameter: type \"A\"",
       "BadParameter(\"type \\\"A\\\"\")"},
      {DdsError(Kind::PreconditionNotMet), "Precondition not met", "PreconditionNotMet"},
      {DdsError(Kind::OutOfResources), "Out of resources", "OutOfResources"},
      {DdsError(Kind::NotEnabled), "Not enabled", "NotEnabled"},
      {DdsError(Kind::ImmutablePolicy), "Immutable policy", "ImmutablePolicy"},
      {DdsError(Kind::InconsistentPolicy), "Inconsistent policy", "InconsistentPolicy"},
      {DdsError(Kind::AlreadyDeleted), "Already deleted", "AlreadyDeleted"},
      {DdsError(Kind::Timeout), "Timeout", "Timeout"},
      {DdsError(Kind::NoData), "No data", "NoData"},
      {DdsError(Kind::IllegalOperation), "Illegal operation", "IllegalOperation"},
  };
  for (const auto& c : cases) {
    // Names the failing row by its diagnostic form, since all rows share the same two assertions.
    SCOPED_TRACE(c.debug);
    EXPECT_EQ(c.error.to_string(), c.display);
    EXPECT_EQ(c.error.debug_string(), c.debug);
  }
}

TEST(DdsError, ErrorTextIsShownVerbatimAndEscapedInDiagnostics) {
  struct Case {
    // A std::string rather than a char pointer, because one row has a NUL inside: its explicit
    // length of 5 keeps the NUL and the 0x1b after it.
    std::string text;
    const char* debug;
  } cases[] = {
      {"", R"(Error(""))"},
      {" trailing ", R"(Error(" trailing "))"},
      {"say \"hi\"\\now", R"(Error("say \"hi\"\\now"))"},
      {"a\nb\tc\rd", R"(Error("a\nb\tc\rd"))"},
      {std::string("nul\0\x1b", 5), R"(Error("nul\0\u{1b}"))"},
      {"größe 'x'", R"(Error("größe 'x'"))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.debug);
    const DdsError e = DdsError::error(c.text);
    EXPECT_EQ(e.debug_string(), c.debug);
    // An empty text still gives "Error: " with its trailing space.
    EXPECT_EQ(e.to_string(), "Error: " + c.text);
  }
  // The `Error` kind built without text is the same value as an empty text.
  EXPECT_EQ(DdsError(Kind::Error), DdsError::error(""));
  // A kind carrying a text is not the bare kind.
  EXPECT_NE(DdsError::with_text(Kind::BadParameter, "why"), DdsError(Kind::BadParameter));
}

TEST(DdsError, ResultsCarryTheError) {
  DdsResult<int> r = fail_with("no parent");
  // ASSERT ends the test here on a success, so error() is read only from a failed result.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), DdsError::error("no parent"));
  DdsResult<void> v = fail(Kind::Timeout);
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().kind(), Kind::Timeout);
  EXPECT_TRUE(v.error().message().empty());
  // Equality covers the text as well as the kind.
  EXPECT_NE(DdsError::error("a"), DdsError::error("b"));
  EXPECT_NE(DdsError(Kind::NoData), DdsError(Kind::Timeout));
}

}  // namespace
}  // namespace zorvane::infrastructure
