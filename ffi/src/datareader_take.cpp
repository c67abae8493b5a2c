// Reads and takes of one sample through the C API: into the caller's buffer (with the validity
// flag, with the sample information, with the caller's masks) and as a loan of the received
// bytes.

#include <cstring>
#include <variant>

#include "dcps/subscription/data_reader.hpp"
#include "endpoint_records.hpp"
#include "read_masks.hpp"

using namespace zorvane::ffi;
using zorvane::dcps::subscription::BufferTooSmall;
using zorvane::dcps::subscription::DataReader;
using zorvane::dcps::subscription::SerializedSample;
using zorvane::infrastructure::DdsError;

namespace {

// A read loan: one shared reference to a received sample's bytes.
using ReadLoanCell = Cell<HandleKind::ReadLoan, zorvane::serialize::SharedBytes>;

// Where one sample's outcome goes besides the size: the validity flag or the information.
struct OneOutput {
  // The callers below set one of the two members and leave the other null; the null one marks an
  // output that is not wanted.
  std::uint8_t* valid_data_out = nullptr;
  CSampleInfo* info_out = nullptr;
};

// The first sample passing `masks` into the caller's buffer (see the header).
std::int32_t read_or_take_one(ZorvaneDataReader* reader, std::uint8_t* buffer, std::size_t buf_len,
                              std::size_t* actual_size_out, OneOutput out, const char* out_name,
                              const ReadMasks& masks, bool take) {
  // Picks the output this caller uses, so one check serves both forms. If
  // `zorvane_datareader_take_serialized` is given a NULL flag pointer, both members are null,
  // `out_pointer` is null and the check reports it under `out_name`.
  const void* out_pointer = out.valid_data_out ? static_cast<const void*>(out.valid_data_out)
                                               : static_cast<const void*>(out.info_out);
  // `buffer` is required even when `buf_len` is 0, so asking for the size alone still takes a
  // non-NULL pointer.
  return on_reader(
      reader, {{buffer, "buffer"}, {actual_size_out, "actual_size_out"}, {out_pointer, out_name}},
      [&](DataReader& entity) -> std::int32_t {
        // The reader is told `buf_len` and judges the fit itself: the result holds either a sample
        // or the size that would have been needed.
        auto outcome = entity.read_or_take_one_serialized(masks.sample_states, masks.view_states,
                                                          masks.instance_states, take, buf_len);
        if (!outcome) {
          // No data is an ordinary outcome, so size and flag are set to 0 for it. Other errors
          // leave both outputs as they were, and `info_out` is not written in either case.
          if (outcome.error().kind() == DdsError::Kind::NoData) {
            *actual_size_out = 0;
            if (out.valid_data_out) *out.valid_data_out = 0;
          }
          return error_to_return_code(outcome.error());
        }
        // With a 64-byte buffer and a 120-byte sample, `*actual_size_out` becomes 120, nothing is
        // copied and the caller can come back with a larger buffer.
        if (const auto* too_small = std::get_if<BufferTooSmall>(&*outcome)) {
          *actual_size_out = too_small->needed;
          // The flag is 1 here because there is a payload to fetch, which sets this outcome apart
          // from no data.
          if (out.valid_data_out) *out.valid_data_out = 1;
          return ZorvaneBufferTooSmall;
        }
        // The too-small case has returned, so the result must hold a sample; `std::get` would
        // throw on anything else.
        const SerializedSample& sample = std::get<SerializedSample>(*outcome);
        *actual_size_out = sample.data.size();
        // A sample without valid data has nothing to copy, and an empty one may have no address to
        // copy from. The length copied is the sample's own, relying on the reader having compared
        // it with `buf_len`.
        if (sample.info.valid_data && sample.data.size() != 0) {
          std::memcpy(buffer, sample.data.data(), sample.data.size());
        }
        // A sample without valid data still answers ZorvaneOk, so the caller must look at the
        // flag, or at the information, before using the buffer.
        if (out.valid_data_out) *out.valid_data_out = sample.info.valid_data ? 1 : 0;
        if (out.info_out) *out.info_out = to_c(sample.info);
        return ZorvaneOk;
      });
}

}  // namespace

extern "C" {

// Takes one sample among those not yet read. The final `true` is what makes it a take, which
// removes the sample from the reader.
std::int32_t zorvane_datareader_take_serialized(ZorvaneDataReader* reader, std::uint8_t* buffer,
                                                std::size_t buf_len, std::size_t* actual_size_out,
                                                std::uint8_t* valid_data_out) {
  return read_or_take_one(reader, buffer, buf_len, actual_size_out,
                          {.valid_data_out = valid_data_out}, "valid_data_out", not_read_masks(),
                          true);
}

// Same masks and outputs as the take, but the sample stays in the reader. Since the masks ask for
// samples not read before, the next call moves on to another one.
std::int32_t zorvane_datareader_read_serialized(ZorvaneDataReader* reader, std::uint8_t* buffer,
                                                std::size_t buf_len, std::size_t* actual_size_out,
                                                std::uint8_t* valid_data_out) {
  return read_or_take_one(reader, buffer, buf_len, actual_size_out,
                          {.valid_data_out = valid_data_out}, "valid_data_out", not_read_masks(),
                          false);
}

// The sample information replaces the flag; validity is then found in the information itself.
std::int32_t zorvane_datareader_take_serialized_w_info(ZorvaneDataReader* reader,
                                                       std::uint8_t* buffer, std::size_t buf_len,
                                                       std::size_t* actual_size_out,
                                                       CSampleInfo* info_out) {
  return read_or_take_one(reader, buffer, buf_len, actual_size_out, {.info_out = info_out},
                          "info_out", not_read_masks(), true);
}

std::int32_t zorvane_datareader_read_serialized_w_info(ZorvaneDataReader* reader,
                                                       std::uint8_t* buffer, std::size_t buf_len,
                                                       std::size_t* actual_size_out,
                                                       CSampleInfo* info_out) {
  return read_or_take_one(reader, buffer, buf_len, actual_size_out, {.info_out = info_out},
                          "info_out", not_read_masks(), false);
}

// The caller's three state masks replace the fixed not-read choice, so samples read earlier can be
// selected again.
std::int32_t zorvane_datareader_take_serialized_w_states(
    ZorvaneDataReader* reader, std::uint8_t* buffer, std::size_t buf_len,
    std::size_t* actual_size_out, CSampleInfo* info_out, std::uint32_t sample_states,
    std::uint32_t view_states, std::uint32_t instance_states) {
  return read_or_take_one(reader, buffer, buf_len, actual_size_out, {.info_out = info_out},
                          "info_out", caller_masks(sample_states, view_states, instance_states),
                          true);
}

// The reading twin of the function above: same masks, with the sample left in place.
std::int32_t zorvane_datareader_read_serialized_w_states(
    ZorvaneDataReader* reader, std::uint8_t* buffer, std::size_t buf_len,
    std::size_t* actual_size_out, CSampleInfo* info_out, std::uint32_t sample_states,
    std::uint32_t view_states, std::uint32_t instance_states) {
  return read_or_take_one(reader, buffer, buf_len, actual_size_out, {.info_out = info_out},
                          "info_out", caller_masks(sample_states, view_states, instance_states),
                          false);
}

// Hands out the received bytes without copying them into a caller's buffer. The data pointer stays
// good while the loan is held, and the loan ends with `zorvane_datareader_return_serialized_loan`.
std::int32_t zorvane_datareader_take_serialized_loaned(ZorvaneDataReader* reader,
                                                       const std::uint8_t** data_out,
                                                       std::size_t* actual_size_out,
                                                       std::uint8_t* valid_data_out,
                                                       ZorvaneSerializedReadLoan** loan_out) {
  return on_reader(
      reader,
      {{data_out, "data_out"},
       {actual_size_out, "actual_size_out"},
       {valid_data_out, "valid_data_out"},
       {loan_out, "loan_out"}},
      [&](DataReader& entity) -> std::int32_t {
        *data_out = nullptr;
        *actual_size_out = 0;
        *valid_data_out = 0;
        *loan_out = nullptr;
        // The outputs are cleared before the take, so every failure from here on leaves a null
        // loan and a null data pointer, with nothing to return.
        const ReadMasks masks = not_read_masks();
        // Takes at most one sample, because one loan handle covers the bytes of a single sample.
        auto taken =
            entity.read_or_take_serialized(1, masks.sample_states, masks.view_states,
                                           masks.instance_states, true, std::nullopt, std::nullopt);
        if (!taken) return error_to_return_code(taken.error());
        auto& samples = std::get<std::vector<SerializedSample>>(*taken);
        // An empty list is turned into the no-data error, so it is reported the same way as an
        // error from the reader.
        if (samples.empty()) return error_to_return_code(DdsError(DdsError::Kind::NoData));
        SerializedSample& sample = samples.front();
        *actual_size_out = sample.data.size();
        // A sample without valid data has been taken, but gives no loan: the flag stays 0 and both
        // pointers stay null, while the return code is ZorvaneOk.
        if (!sample.info.valid_data) return ZorvaneOk;
        // The address is read before `sample.data` is moved into the loan, as the moved-from
        // object can no longer be asked for it. The move passes on the shared reference; the bytes
        // stay where they are.
        const std::uint8_t* address = sample.data.data();
        *loan_out = make_handle<ZorvaneSerializedReadLoan, ReadLoanCell>(std::move(sample.data));
        *data_out = address;
        *valid_data_out = 1;
        return ZorvaneOk;
      });
}

// Ends a loan by freeing its cell, which drops that reference to the bytes. The pointer received
// as `data_out` must not be used after this.
std::int32_t zorvane_datareader_return_serialized_loan(ZorvaneSerializedReadLoan* loan) {
  return entry([&]() -> std::int32_t {
    // Returning NULL succeeds, which suits a caller that returns the loan after every successful
    // take, even one whose sample had no valid data.
    if (loan == nullptr) return ZorvaneOk;
    auto* cell = open<ReadLoanCell>(loan);
    if (cell == nullptr) return ZorvaneBadParameter;
    free_cell(cell);
    return ZorvaneOk;
  });
}

}  // extern "C"
