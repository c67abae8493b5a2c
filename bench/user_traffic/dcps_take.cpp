/*
 * Drains a reader in one take, decodes each valid sample to dynamic data and passes the named
 * member, with the payload's byte count, to the callback on the calling thread.
 */
#include "user_traffic/dcps_take.hpp"

#include <cstdint>
#include <vector>

#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/sample_info.hpp"
#include "infrastructure/sample_state.hpp"
#include "types/instance_handle.hpp"
#include "xtypes/dynamic_data.hpp"

namespace user_traffic_bench {

void take_available(zorvane::dcps::subscription::DataReader& reader, const char* counter,
                    const SampleCallback& on_sample) {
  using zorvane::infrastructure::SampleStateKind;
  using Kind = zorvane::xtypes::DynamicValue::Kind;
  // Function-local statics are built on the first call and reused, so later calls don't allocate
  // these filters again.
  static const std::vector<std::uint32_t> not_read{
      SampleStateKind::NOT_READ_SAMPLE_STATE.to_bits()};
  static const std::vector<std::uint32_t> any{0xffff};
  // One take per call of the listener gets everything there (no count limit); a sample that
  // comes after it has a call of its own.
  auto taken = reader.take_filtered(-1, zorvane::types::HANDLE_NIL, not_read, any, any, nullptr,
                                    false, false, true);
  if (!taken) return;
  for (const auto& sample : *taken) {
    // A sample can carry only a change of instance state, with no payload to decode.
    if (!sample.info.valid_data || !sample.data) continue;
    auto value = sample.decode<zorvane::xtypes::DynamicData>();
    if (!value) continue;
    const auto* member = value->get_value(counter);
    // A sample without this member is skipped silently, as is one whose member has another type.
    if (!member) continue;
    if (const auto* id = member->get_if<Kind::Uint32>()) {
      on_sample(*id, sample.data->size());
    } else if (const auto* signed_id = member->get_if<Kind::Int32>()) {
      // A negative id wraps modulo 2^32: -1 arrives as 4294967295.
      on_sample(static_cast<std::uint32_t>(*signed_id), sample.data->size());
    }
  }
}

}  // namespace user_traffic_bench
