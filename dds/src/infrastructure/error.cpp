/*
 * Turns a DDS error into text: a readable form, a debug form, and a serialization error that
 * carries the readable one. All take their wording from one table indexed by the error kind.
 */
#include "infrastructure/error.hpp"

#include "common/debug_format.hpp"
#include "serialize/error.hpp"

namespace zorvane::infrastructure {

namespace {

struct KindTexts {
  std::string_view name;
  std::string_view display;
};

// The rows must stand in the order of the values of `Kind`, as `texts` uses the value as the
// index.
constexpr KindTexts kTexts[] = {
    {"Error", "Error: "},
    {"Unsupported", "Unsupported operation"},
    {"BadParameter", "Bad parameter"},
    {"PreconditionNotMet", "Precondition not met"},
    {"OutOfResources", "Out of resources"},
    {"NotEnabled", "Not enabled"},
    {"ImmutablePolicy", "Immutable policy"},
    {"InconsistentPolicy", "Inconsistent policy"},
    {"AlreadyDeleted", "Already deleted"},
    {"Timeout", "Timeout"},
    {"NoData", "No data"},
    {"IllegalOperation", "Illegal operation"},
};

const KindTexts& texts(DdsError::Kind kind) { return kTexts[static_cast<std::size_t>(kind)]; }

}  // namespace

std::string_view kind_name(DdsError::Kind kind) { return texts(kind).name; }

std::string DdsError::to_string() const {
  std::string out(texts(kind_).display);
  // The display text of `Error` already ends in ": ", so its message follows directly. Timeout
  // with "x" gives "Timeout: x", without a message just "Timeout".
  if (kind_ == Kind::Error) {
    out += message_;
  } else if (!message_.empty()) {
    out += ": ";
    out += message_;
  }
  return out;
}

std::string DdsError::debug_string() const {
  std::string out(texts(kind_).name);
  // `Error` keeps its parentheses even when the message is empty.
  if (kind_ == Kind::Error || !message_.empty()) {
    out += '(';
    out += common::quoted_literal(message_);
    out += ')';
  }
  return out;
}

serialize::SerializeError serialization_error_from(const DdsError& error) {
  // The kind survives only as words in the text.
  return serialize::SerializeError::serialization(error.to_string());
}

}  // namespace zorvane::infrastructure
