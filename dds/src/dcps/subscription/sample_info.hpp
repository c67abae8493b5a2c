#pragma once

// What a read or take hands out: one entry per sample, its serialized data with the reader's
// type support (decoded only when asked), and its sample information.
//
// Usage: take one not-yet-read sample of a `DynamicData` reader and decode it.
//
//   using infrastructure::SampleStateKind;
//   const std::vector<std::uint32_t> not_read{SampleStateKind::NOT_READ_SAMPLE_STATE.to_bits()};
//   const std::vector<std::uint32_t> any{0xffff};
//   auto taken = reader->take_filtered(1, types::HANDLE_NIL, not_read, any, any,
//                                      nullptr, false, false, true);
//   if (!taken) return;  // NoData when nothing waits
//   const dcps::subscription::Sample& sample = taken->front();
//   if (sample.info.valid_data) {
//     auto value = sample.decode<xtypes::DynamicData>();
//     if (value) { /* value->get_int32_value(...) */ }
//   } else {
//     // An instance state change without data: sample.info.instance_state tells which.
//   }

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "dcps/topic/sample_decoding.hpp"
#include "infrastructure/error.hpp"
#include "infrastructure/sample_state.hpp"
#include "infrastructure/time.hpp"
#include "serialize/shared_bytes.hpp"
#include "types/instance_handle.hpp"

namespace zorvane::xtypes {
class TypeSupport;
}  // namespace zorvane::xtypes

namespace zorvane::dcps::subscription {

// A list of state bits (sample, view or instance states) that a read or take admits: a state
// passes when it has no bit outside the OR of the list; an empty list admits nothing.
using StateList = std::vector<std::uint32_t>;

// The state list given to a read or take, or none: it refers to the caller's list (alive for
// the call), so that passing a list, or an optional one, copies nothing.
class StateListArg {
 public:
  StateListArg(const StateList& list) : list_(&list) {}  // NOLINT(google-explicit-constructor)
  StateListArg(std::nullopt_t) {}                        // NOLINT(google-explicit-constructor)
  StateListArg(const std::optional<StateList>& list)     // NOLINT(google-explicit-constructor)
      : list_(list ? &*list : nullptr) {}

  explicit operator bool() const { return list_ != nullptr; }
  const StateList& operator*() const { return *list_; }

 private:
  const StateList* list_ = nullptr;
};

// The information given with every sample: the states of the sample and of its instance as
// they were when the sample was selected, the generation counts, the ranks, the handles of
// the instance and of the writer, and whether the entry carries data.
struct SampleInfo {
  infrastructure::Time source_timestamp;
  infrastructure::SampleStateKind sample_state =
      infrastructure::SampleStateKind::NOT_READ_SAMPLE_STATE;
  infrastructure::ViewStateKind view_state = infrastructure::ViewStateKind::NEW_VIEW_STATE;
  infrastructure::InstanceStateKind instance_state =
      infrastructure::InstanceStateKind::ALIVE_INSTANCE_STATE;
  std::int32_t disposed_generation_count = 0;
  std::int32_t no_writers_generation_count = 0;
  // How many samples of the same instance follow this one in the returned list.
  std::int32_t sample_rank = 0;
  std::int32_t generation_rank = 0;
  std::int32_t absolute_generation_rank = 0;
  types::InstanceHandle instance_handle;
  // The writer's GUID as a handle; nil for an entry that reports the loss of all writers.
  types::InstanceHandle publication_handle;
  bool valid_data = false;

  friend bool operator==(const SampleInfo&, const SampleInfo&) = default;
};

// One entry of a read or take: the payload as it was received (shared, not copied; absent
// for an entry without data) and the reader's type support to decode it with.
struct Sample {
  std::optional<serialize::SharedBytes> data;
  std::shared_ptr<const xtypes::TypeSupport> type_support;
  SampleInfo info;

  // The sample as a T (one of the reader sample types): NoData without data, else the type
  // support's decoding (`Error` "Type downcast failed" for a sample of another type).
  template <class T>
  infrastructure::DdsResult<T> decode() const {
    std::optional<std::span<const std::uint8_t>> bytes;
    if (data) bytes = data->view();
    return topic::deserialize_sample<T>(bytes, type_support);
  }
};

// One entry of the serialized read and take: the payload bytes exactly as stored (empty for a
// no-writers notification) and the sample information.
struct SerializedSample {
  serialize::SharedBytes data;
  SampleInfo info;
};

}  // namespace zorvane::dcps::subscription
