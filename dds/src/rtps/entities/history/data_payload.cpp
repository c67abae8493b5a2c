/*
 * Gives one read-only view over either payload alternative, so that size, emptiness and printing
 * need not know which one holds the bytes.
 */
#include "rtps/entities/history/data_payload.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace zorvane::rtps::entities::history {

std::span<const std::uint8_t> DataPayload::bytes() const {
  if (const auto* shared = std::get_if<Shared>(&value)) return shared->view();
  // This view dangles once the vector reallocates or the payload dies.
  return std::get<Owned>(value);
}

std::string debug_string(const DataPayload& payload) {
  return fmt::format("{}([{}])", payload.is_shared() ? "Shared" : "Owned",
                     fmt::join(payload.bytes(), ", "));
}

}  // namespace zorvane::rtps::entities::history
