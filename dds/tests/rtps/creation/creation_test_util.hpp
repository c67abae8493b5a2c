/*
 * Gives the message creation tests their common ground: ids, the expected opening bytes, a way to
 * read a built message back, and ready-made changes. A test builds a change, passes it to a
 * creation function, then either compares bytes with hex text that starts with kToOwnHex or
 * inspects the submessages that parse returns. ScopedEnv lets a test vary a setting that the code
 * reads from the environment.
 */
#pragma once

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rtps/entities/history/cache_change.hpp"
#include "rtps/messages/rtps_message.hpp"
#include "rtps/wire/wire_test_util.hpp"
#include "serialize/shared_bytes.hpp"

namespace zorvane::rtps::messages::creation::test_support {

using messages::test_support::Bytes;
using messages::test_support::from_hex;
using messages::test_support::kOwnPrefix;
using messages::test_support::kSenderPrefix;
using messages::test_support::kUserReader;
using messages::test_support::kUserWriter;

inline constexpr types::EntityId kSedpReader{{0, 0, 3}, {0xc7}};
inline constexpr types::EntityId kSedpWriter{{0, 0, 3}, {0xc2}};

// Header from kSenderPrefix and INFO_DST to kOwnPrefix, as hex.
inline const std::string kToOwnHex = std::string(messages::test_support::kHeaderHex) +
                                     " 0e 01 0c 00 a1 a2 a3 a4 a5 a6 a7 a8 a9 aa ab ac";

inline Bytes bytes_of(const serialize::SharedBytes& shared) {
  return Bytes(shared.begin(), shared.end());
}

inline Bytes span_bytes(std::span<const std::uint8_t> view) {
  return Bytes(view.begin(), view.end());
}

// The message as this system's own receiver reads it (addressed to kOwnPrefix).
inline RtpsMessage parse(const Bytes& bytes) {
  messages::test_support::Parsed parsed(bytes);
  EXPECT_TRUE(parsed.message.has_value())
      << (parsed.message ? "" : parsed.message.error().to_string());
  // The failure is already recorded; a message without submessages makes the caller's size check
  // stop the test before it indexes into them.
  if (!parsed.message) return {};
  return **parsed.message;
}

// Sets or unsets an environment variable for one test.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // Copied into a string at once, because the setenv or unsetenv below may invalidate the
    // pointer that getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  // Puts the variable back as it was found. An unset variable is unset again rather than set to an
  // empty string, which getenv would report differently.
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // A copy would restore the variable a second time, perhaps while another test relies on a new
  // value.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Not copied, so the name must outlive the object; a string literal does.
  const char* name_;
  std::optional<std::string> old_;
};

// A change of kSenderPrefix's user writer with an owned payload.
inline entities::history::CacheChange change_of(entities::history::ChangeKind kind,
                                                types::SequenceNumber sn, const Bytes& payload,
                                                const types::InstanceHandle& handle = {}) {
  entities::history::CacheChange change;
  change.kind = kind;
  change.writer_guid = {kSenderPrefix, messages::test_support::kUserWriter};
  change.sequence_number = sn;
  change.instance_handle = handle;
  change.data_payload.value = payload;
  return change;
}

}  // namespace zorvane::rtps::messages::creation::test_support
