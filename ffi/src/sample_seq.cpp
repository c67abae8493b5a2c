// Batch reads and takes of the C API into sample sequences (with masks, of one instance, through
// a read or query condition), and the sequences themselves.

#include <optional>
#include <variant>
#include <vector>

#include "condition_cells.hpp"
#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/read_condition.hpp"
#include "endpoint_records.hpp"
#include "read_masks.hpp"

using namespace zorvane::ffi;
using zorvane::dcps::subscription::DataReader;
using zorvane::dcps::subscription::Sample;
using zorvane::dcps::subscription::SerializedSample;
using zorvane::serialize::SharedBytes;
using zorvane::types::InstanceHandle;

namespace {

// The samples of one batch with their payload references, never empty.
using SampleSeqCell = Cell<HandleKind::SampleSeq, std::vector<SerializedSample>>;

// The outcome of a batch: a new sequence, or NULL and 27 when nothing was selected.
std::int32_t store_batch(zorvane::infrastructure::DdsResult<std::vector<SerializedSample>> batch,
                         ZorvaneSampleSeq** seq_out) {
  using zorvane::infrastructure::DdsError;
  // An empty batch becomes the same NoData error the reader itself may answer, so both ways of
  // selecting nothing share the branch below and no empty sequence is ever stored.
  if (batch && batch->empty()) batch = tl::unexpected(DdsError(DdsError::Kind::NoData));
  if (!batch) {
    // Only NoData clears `*seq_out`. After any other error the caller's pointer is untouched, so
    // the return code has to be looked at first.
    if (batch.error().kind() == DdsError::Kind::NoData) *seq_out = nullptr;
    return error_to_return_code(batch.error());
  }
  *seq_out = make_handle<ZorvaneSampleSeq, SampleSeqCell>(std::move(*batch));
  return ZorvaneOk;
}

// The shared path of the batches without a condition. `take` tells whether the selected samples
// leave the reader, and an absent `instance` leaves the selection open to all instances. `masks`
// may refer to the calling thread's lists from `caller_masks`, so it is used within this call and
// must not be kept.
std::int32_t read_or_take_batch(ZorvaneDataReader* reader, std::int32_t max_samples,
                                ZorvaneSampleSeq** seq_out, const ReadMasks& masks, bool take,
                                std::optional<InstanceHandle> instance = std::nullopt) {
  return on_reader(reader, {{seq_out, "seq_out"}}, [&](DataReader& entity) -> std::int32_t {
    auto batch =
        entity.read_or_take_serialized(max_samples, masks.sample_states, masks.view_states,
                                       masks.instance_states, take, std::nullopt, instance);
    // The serialized core answers a variant, of which this call expects the vector of samples;
    // `std::get` would throw on the other alternative. `map` moves the vector out on success and
    // passes an error on unchanged to `store_batch`.
    return store_batch(batch.map([](auto& outcome) {
      return std::move(std::get<std::vector<SerializedSample>>(outcome));
    }),
                       seq_out);
  });
}

// A batch through a read or query condition of this very reader (another reader's answers
// 24): its masks, and a query condition's query and order, as the reader's reads through a
// condition apply them. A sample without bytes gets an empty payload.
std::int32_t condition_batch(ZorvaneDataReader* reader, ZorvaneReadCondition* condition,
                             std::int32_t max_samples, ZorvaneSampleSeq** seq_out, bool take) {
  return on_reader(
      reader, {{condition, "condition"}, {seq_out, "seq_out"}},
      [&](DataReader& entity) -> std::int32_t {
        const auto* cell = open<ReadConditionCell>(condition);
        // A handle that is not a condition is refused here, before the reader is touched.
        if (cell == nullptr) return ZorvaneBadParameter;
        const auto& held = cell->value.condition;
        // Ownership is tested before the read, so with `take` set a condition of another reader
        // cannot cause samples to be removed.
        if (auto owned = entity.check_condition_ownership(held); !owned) {
          return error_to_return_code(owned.error());
        }
        auto read = entity.read_or_take_w_condition(max_samples, held, take);
        // Reads through a condition answer typed samples rather than serialized ones, so each is
        // turned into the form the sequence stores: its payload is moved over, not copied, and its
        // info goes along. The order of the samples is kept, which matters for a query condition
        // that sorts them. An error skips this step.
        return store_batch(read.map([](std::vector<Sample>& samples) {
          std::vector<SerializedSample> out;
          out.reserve(samples.size());
          for (auto& sample : samples) {
            // The payload is absent for a sample that carries only its info. It still takes its
            // place in the sequence, so index i means the same sample for its data and for its
            // info.
            out.push_back({sample.data ? std::move(*sample.data) : SharedBytes{}, sample.info});
          }
          return out;
        }),
                           seq_out);
      });
}

// A batch of one instance, its 16 bytes taken as a defined handle (zeros too).
std::int32_t instance_batch(ZorvaneDataReader* reader, const std::uint8_t* handle,
                            std::int32_t max_samples, ZorvaneSampleSeq** seq_out,
                            const ReadMasks& masks, bool take) {
  return entry([&]() -> std::int32_t {
    // `handle` has to be known as non-null before `defined_handle_in` reads its bytes, which
    // happens while the arguments of the next call are built. `seq_out` is left to the check in
    // `read_or_take_batch`.
    if (auto code = check_required({{reader, "reader"}, {handle, "handle"}})) return code;
    return read_or_take_batch(reader, max_samples, seq_out, masks, take, defined_handle_in(handle));
  });
}

// The sample at `index` of a sequence given to `body`; 11 without a message past the end.
template <class Body>
std::int32_t on_sample(const ZorvaneSampleSeq* seq, std::size_t index,
                       std::initializer_list<Required> outputs, Body&& body) {
  return on_cell<SampleSeqCell>(seq, "seq", outputs,
                                [&](const std::vector<SerializedSample>& samples) -> std::int32_t {
                                  // The index is unsigned, so this one comparison covers every bad
                                  // value. With 3 samples, 2 is the last index accepted and 3 is
                                  // refused.
                                  if (index >= samples.size()) return ZorvaneBadParameter;
                                  return body(samples[index]);
                                });
}

}  // namespace

extern "C" {

// Selects samples of any state, those already read included, and removes them from the reader.
// When nothing is selected `*seq_out` becomes NULL, so there is no sequence to delete.
std::int32_t zorvane_datareader_take_serialized_batch(ZorvaneDataReader* reader,
                                                      std::int32_t max_samples,
                                                      ZorvaneSampleSeq** seq_out) {
  return read_or_take_batch(reader, max_samples, seq_out, any_masks(), true);
}

// Same selection as the take, but the samples stay in the reader and can be returned again by a
// later call.
std::int32_t zorvane_datareader_read_serialized_batch(ZorvaneDataReader* reader,
                                                      std::int32_t max_samples,
                                                      ZorvaneSampleSeq** seq_out) {
  return read_or_take_batch(reader, max_samples, seq_out, any_masks(), false);
}

// Three masks of 0 select the same samples as the form without masks. The bits within one mask are
// alternatives, while a sample has to match all three masks.
std::int32_t zorvane_datareader_take_serialized_batch_w_states(
    ZorvaneDataReader* reader, std::int32_t max_samples, ZorvaneSampleSeq** seq_out,
    std::uint32_t sample_states, std::uint32_t view_states, std::uint32_t instance_states) {
  return read_or_take_batch(reader, max_samples, seq_out,
                            caller_masks(sample_states, view_states, instance_states), true);
}

// As the take with states, with the samples left in the reader. A mask that names only NOT_READ
// keeps a later call from returning the same samples again.
std::int32_t zorvane_datareader_read_serialized_batch_w_states(
    ZorvaneDataReader* reader, std::int32_t max_samples, ZorvaneSampleSeq** seq_out,
    std::uint32_t sample_states, std::uint32_t view_states, std::uint32_t instance_states) {
  return read_or_take_batch(reader, max_samples, seq_out,
                            caller_masks(sample_states, view_states, instance_states), false);
}

// The masks narrow the samples within the one instance. Here `seq_out` comes last, after the
// masks, unlike the calls with states above, where it precedes them.
std::int32_t zorvane_datareader_take_instance_serialized_batch(
    ZorvaneDataReader* reader, const std::uint8_t* handle, std::int32_t max_samples,
    std::uint32_t sample_states, std::uint32_t view_states, std::uint32_t instance_states,
    ZorvaneSampleSeq** seq_out) {
  return instance_batch(reader, handle, max_samples, seq_out,
                        caller_masks(sample_states, view_states, instance_states), true);
}

// Shares the checks and the selection with the take of one instance; only the final flag differs.
std::int32_t zorvane_datareader_read_instance_serialized_batch(
    ZorvaneDataReader* reader, const std::uint8_t* handle, std::int32_t max_samples,
    std::uint32_t sample_states, std::uint32_t view_states, std::uint32_t instance_states,
    ZorvaneSampleSeq** seq_out) {
  return instance_batch(reader, handle, max_samples, seq_out,
                        caller_masks(sample_states, view_states, instance_states), false);
}

// No masks are given here because the condition brings its own, fixed when it was created. The
// condition handle stays valid afterwards and can serve further batches.
std::int32_t zorvane_datareader_take_serialized_batch_w_readcondition(
    ZorvaneDataReader* reader, ZorvaneReadCondition* condition, std::int32_t max_samples,
    ZorvaneSampleSeq** seq_out) {
  return condition_batch(reader, condition, max_samples, seq_out, true);
}

// Goes through the same ownership check as the take, so a condition made on another reader is
// refused here too.
std::int32_t zorvane_datareader_read_serialized_batch_w_readcondition(
    ZorvaneDataReader* reader, ZorvaneReadCondition* condition, std::int32_t max_samples,
    ZorvaneSampleSeq** seq_out) {
  return condition_batch(reader, condition, max_samples, seq_out, false);
}

std::size_t zorvane_sample_seq_length(const ZorvaneSampleSeq* seq) {
  // There is no return code to carry a refusal, so a handle that cannot be opened answers 0. As
  // `store_batch` makes no empty sequence, 0 points to a bad handle rather than to an empty batch.
  const auto* cell = open<SampleSeqCell>(seq);
  return cell ? cell->value.size() : 0;
}

std::int32_t zorvane_sample_seq_get_data(const ZorvaneSampleSeq* seq, std::size_t index,
                                         std::uint8_t* buffer, std::size_t buf_len,
                                         std::size_t* actual_size_out) {
  return on_sample(seq, index, {{buffer, "buffer"}, {actual_size_out, "actual_size_out"}},
                   [&](const SerializedSample& sample) {
                     // The bytes are copied into the caller's buffer and the sequence is left as
                     // it was, so the same index can be asked for again, for instance with a
                     // larger buffer.
                     return copy_bytes_out(sample.data.view(), buffer, buf_len, actual_size_out);
                   });
}

std::int32_t zorvane_sample_seq_get_info(const ZorvaneSampleSeq* seq, std::size_t index,
                                         CSampleInfo* info_out) {
  return on_sample(seq, index, {{info_out, "info_out"}}, [&](const SerializedSample& sample) {
    *info_out = to_c(sample.info);
    // Written as std::int32_t so that the lambda's deduced return type is the type of the return
    // codes.
    return std::int32_t{ZorvaneOk};
  });
}

std::int32_t zorvane_sample_seq_delete(ZorvaneSampleSeq* seq) {
  return entry([&]() -> std::int32_t {
    // Null and a handle of another kind are told apart by their codes, and neither frees anything.
    if (seq == nullptr) return ZorvaneNullPointer;
    auto* cell = open<SampleSeqCell>(seq);
    if (cell == nullptr) return ZorvaneBadParameter;
    // Frees the sequence with all its samples and their payload references. Data and info already
    // copied out to the caller's memory are not affected.
    free_cell(cell);
    return ZorvaneOk;
  });
}

}  // extern "C"
