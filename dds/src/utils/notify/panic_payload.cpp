/*
 * Recovers the text of a captured exception by rethrowing it and matching its type.
 */
#include "utils/notify/panic_payload.hpp"

namespace zorvane::utils::notify {

std::string panic_payload_message(const std::exception_ptr& payload) {
  if (payload) {
    try {
      std::rethrow_exception(payload);
    } catch (const std::exception& e) {
      return e.what();
    } catch (const std::string& text) {
      return text;
    } catch (const char* text) {
      // A null C string falls through to the fixed text below.
      if (text != nullptr) return text;
    } catch (...) {
    }
  }
  return "non-string panic payload";
}

}  // namespace zorvane::utils::notify
