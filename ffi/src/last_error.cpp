/*
 * Keeps one error text per thread and turns DCPS errors into the C API's integer codes. Only the
 * generic kind leaves a text; the specific kinds empty it and are told apart by code alone. A C
 * caller therefore has to read the text on the thread where the call failed, before a later error
 * there replaces or empties it.
 */
#include "last_error.hpp"

#include <algorithm>
#include <cstring>

namespace zorvane::ffi {

using infrastructure::DdsError;

namespace {
// Created on the thread's first use, dropped when it ends.
thread_local std::string t_last_error;
}  // namespace

void set_last_error(std::string_view text) { t_last_error.assign(text); }
void clear_last_error() { t_last_error.clear(); }
const std::string& last_error() { return t_last_error; }

std::int32_t error_to_return_code(const DdsError& error) {
  using Kind = DdsError::Kind;
  if (error.kind() == Kind::Error) {
    set_last_error(error.message());
    return ZorvaneError;
  }
  clear_last_error();
  switch (error.kind()) {
    case Kind::Unsupported:
      return ZorvaneUnsupported;
    case Kind::BadParameter:
      return ZorvaneBadParameter;
    case Kind::PreconditionNotMet:
      return ZorvanePreconditionNotMet;
    case Kind::OutOfResources:
      return ZorvaneOutOfResources;
    case Kind::NotEnabled:
      return ZorvaneNotEnabled;
    case Kind::ImmutablePolicy:
      return ZorvaneImmutablePolicy;
    case Kind::InconsistentPolicy:
      return ZorvaneInconsistentPolicy;
    case Kind::AlreadyDeleted:
      return ZorvaneAlreadyDeleted;
    case Kind::Timeout:
      return ZorvaneTimeout;
    case Kind::NoData:
      return ZorvaneNoData;
    case Kind::IllegalOperation:
      return ZorvaneIllegalOperation;
    case Kind::Error:
      break;
  }
  return ZorvaneError;
}

}  // namespace zorvane::ffi

using namespace zorvane::ffi;

extern "C" std::int32_t zorvane_last_error_message(char* buf, std::int32_t buf_len) {
  const std::string& text = last_error();
  const auto n = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
  if (buf == nullptr || buf_len < 1) return n;
  // One byte is kept for the terminator. With the 4-byte UTF-8 text "caé" and buf_len 4, k starts
  // at 3, on the second byte of "é", and steps back to 2: "ca" is written and 4 returned, so a
  // result of buf_len or more means the text was cut.
  std::int32_t k = std::min(n, buf_len - 1);
  // The copy never ends inside a character.
  while (k != 0 && k != n && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80) --k;
  std::memcpy(buf, text.data(), static_cast<std::size_t>(k));
  buf[k] = '\0';
  return n;
}
