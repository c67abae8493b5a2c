#pragma once

// Reads one case, written once as JSON text, from the text itself, from the value tree that
// nlohmann-json parses it into and from a buffered copy of the text, and checks that the three
// agree: the same record, or the same error kind with the same message (only the text's error
// adds a position).

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "config/types/read.hpp"

namespace zorvane::config::types::test {

// A value tree keeps one of each repeated key, so cases with repeated keys leave it out.
enum class Sources { All, TextAndBuffered };

template <class T>
ReadResult<T> read_from_three(std::string_view json, Sources sources = Sources::All) {
  const ReadResult<T> from_text = read_json_text<T>(json);
  if (!from_text) {
    EXPECT_TRUE(from_text.error().position.has_value()) << json;
  }
  auto same_as_text = [&](const ReadResult<T>& other) {
    EXPECT_EQ(other.has_value(), from_text.has_value()) << json;
    if (from_text && other) {
      EXPECT_TRUE(*other == *from_text) << json;
    } else if (!from_text && !other) {
      EXPECT_EQ(other.error().kind, from_text.error().kind) << json;
      EXPECT_EQ(other.error().message, from_text.error().message) << json;
      EXPECT_FALSE(other.error().position.has_value()) << json;
    }
  };
  // Text that cannot be buffered (nested too deep) must fail the direct read alike.
  const auto buffered = buffer_json_text(json);
  if (buffered) {
    same_as_text(read_buffered<T>(*buffered));
  } else {
    same_as_text(tl::unexpected(ReadError{buffered.error().kind, buffered.error().message, {}}));
  }
  if (sources == Sources::All) same_as_text(read_value_tree<T>(nlohmann::json::parse(json)));
  return from_text;
}

// The record that JSON text reads as; a failed read fails the test and gives the empty record.
template <class T>
T record_of(std::string_view json) {
  auto record = read_json_text<T>(json);
  EXPECT_TRUE(record.has_value()) << json << ": " << record.error().text();
  return record ? std::move(*record) : T{};
}

template <class T>
void expect_reads(std::string_view json, const T& expected, Sources sources = Sources::All) {
  const ReadResult<T> read = read_from_three<T>(json, sources);
  ASSERT_TRUE(read.has_value()) << json << ": " << read.error().text();
  EXPECT_TRUE(*read == expected) << json;
}

template <class T>
void expect_refused(std::string_view json, ReadErrorKind kind, std::string_view message,
                    Sources sources = Sources::All) {
  const ReadResult<T> read = read_from_three<T>(json, sources);
  ASSERT_FALSE(read.has_value()) << json;
  EXPECT_EQ(read.error().kind, kind) << json << ": " << read.error().text();
  EXPECT_EQ(read.error().message, message) << json;
}

}  // namespace zorvane::config::types::test
