/*
 * Turns escaped exceptions into return codes and checks or copies text crossing the C boundary.
 * Text readers report bad input as an empty optional, leaving the code to their caller.
 */
#include "entry.hpp"

#include <cstring>
#include <string>

#include "common/utf.hpp"
#include "utils/notify/panic_payload.hpp"

namespace zorvane::ffi {

std::int32_t code_of_escaped_failure(const std::exception_ptr& failure) {
  try {
    // Rethrowing lets the catch clauses sort the failure by type; other types fall through to the
    // message below.
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    clear_last_error();
    return ZorvaneOutOfResources;
  } catch (const std::length_error&) {
    clear_last_error();
    return ZorvaneOutOfResources;
  } catch (...) {
  }
  set_last_error(utils::notify::panic_payload_message(failure));
  return ZorvaneError;
}

std::int32_t null_argument(std::string_view name) {
  std::string text = "null pointer argument: ";
  text.append(name);
  set_last_error(text);
  return ZorvaneNullPointer;
}

std::optional<std::string_view> text_in(const char* text) {
  // The view borrows the caller's bytes, and a null pointer must be refused beforehand.
  std::string_view bytes(text);
  if (!common::is_valid_utf8(bytes)) return std::nullopt;
  return bytes;
}

std::optional<std::vector<std::string>> texts_in(const char* const* texts, std::size_t count) {
  std::vector<std::string> copied;
  if (count == 0) return copied;
  if (texts == nullptr) return std::nullopt;
  // An impossible count throws here, which `entry` answers with ZorvaneOutOfResources.
  copied.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (texts[i] == nullptr) return std::nullopt;
    const auto text = text_in(texts[i]);
    if (!text) return std::nullopt;
    copied.emplace_back(*text);
  }
  return copied;
}

std::int32_t copy_text_out(std::string_view text, char* buf, std::size_t buf_len,
                           std::string_view interior_nul_message) {
  // Checked before the size, so an interior NUL wins over a short buffer.
  if (text.find('\0') != std::string_view::npos) {
    set_last_error(interior_nul_message);
    return ZorvaneError;
  }
  // Four bytes of text need a `buf_len` of 5.
  if (text.size() + 1 > buf_len) return ZorvaneBufferTooSmall;
  std::memcpy(buf, text.data(), text.size());
  buf[text.size()] = '\0';
  return ZorvaneOk;
}

}  // namespace zorvane::ffi
