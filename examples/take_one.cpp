/*
 * Takes one unread sample from a reader and turns it into a TakenMsg, keeping apart an error, an
 * empty optional for nothing to take, and a sample or notice.
 */
#include "take_one.hpp"

#include <cstdint>
#include <vector>

#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/sample_info.hpp"
#include "infrastructure/sample_state.hpp"
#include "xtypes/dynamic_data.hpp"

namespace example {

using zorvane::infrastructure::DdsError;
using zorvane::infrastructure::DdsResult;

DdsResult<std::optional<TakenMsg>> take_one(zorvane::dcps::subscription::DataReader& reader) {
  const std::vector<std::uint32_t> not_read{
      zorvane::infrastructure::SampleStateKind::NOT_READ_SAMPLE_STATE.to_bits()};
  const std::vector<std::uint32_t> any{0xffff};
  auto taken = reader.take_filtered(1, zorvane::types::HANDLE_NIL, not_read, any, any, nullptr,
                                    false, false, true);
  if (!taken) {
    // NoData arrives as an error but is a normal outcome here, so a caller can end its draining
    // loop without reporting a failure.
    if (taken.error().kind() == DdsError::Kind::NoData) return std::optional<TakenMsg>{};
    return tl::unexpected(taken.error());
  }
  if (taken->empty()) return std::optional<TakenMsg>{};
  const auto& sample = taken->front();
  TakenMsg result;
  result.valid_data = sample.info.valid_data;
  // Only a valid sample is decoded; for a notice msg keeps its default value.
  if (result.valid_data) {
    auto value = sample.decode<zorvane::xtypes::DynamicData>();
    if (!value) return tl::unexpected(value.error());
    result.msg = from_dynamic(*value);
  }
  return std::optional<TakenMsg>{std::move(result)};
}

}  // namespace example
