// The serialized write road of the C API: writes from the caller's bytes and through loans of
// the writer's buffers, instances, liveliness and acknowledgements.

#include <optional>
#include <span>

#include "dcps/publication/data_writer.hpp"
#include "endpoint_records.hpp"
#include "rtps/messages/submessages/data_frag.hpp"
#include "timeouts.hpp"

using namespace zorvane::ffi;
using zorvane::dcps::publication::DataWriter;
using zorvane::infrastructure::DdsError;
using zorvane::infrastructure::Time;
using zorvane::rtps::entities::history::CacheChange;

namespace {

// The largest loan: the largest sample the library's readers take in.
constexpr std::size_t kMaxLoanSize = zorvane::rtps::messages::submessages::kMaxFragmentedSampleSize;

// A loan: the writer's pooled change until a commit takes it, and the writer it came from.
struct WriteLoan {
  // Empty once a commit has moved the change out, which is how a later commit on the same loan
  // finds it used up.
  std::optional<CacheChange> change;
  // Weak, so an open loan does not by itself keep its writer alive. If the writer is gone, lock()
  // gives null, which can never equal the writer a commit was called on.
  std::weak_ptr<DataWriter> writer;
};
using WriteLoanCell = Cell<HandleKind::WriteLoan, WriteLoan>;

// Makes a view and copies nothing, so the caller's memory has to stay valid and unchanged until
// the call that uses the view returns.
std::span<const std::uint8_t> bytes(const std::uint8_t* data, std::size_t length) {
  return {data, length};
}

// Dispose or unregister: by the sample's key with data, else by the handle alone.
template <class ByData, class ByHandle>
std::int32_t end_instance(ZorvaneDataWriter* writer, const std::uint8_t* data, std::size_t length,
                          const std::uint8_t* handle, ByData&& by_data, ByHandle&& by_handle) {
  // The list of required pointers is empty because a null data is a legal choice here, not an
  // error.
  return on_writer(writer, {}, [&](DataWriter& entity) {
    const auto instance = handle_in(handle);
    // The pointer decides, not the length: non-null data with length 0 still takes the by-data
    // road with an empty span, and the length is ignored when data is null.
    return to_return_code(data != nullptr ? by_data(entity, bytes(data, length), instance)
                                          : by_handle(entity, instance));
  });
}

}  // namespace

extern "C" {

std::int32_t zorvane_datawriter_write_serialized(ZorvaneDataWriter* writer,
                                                 const std::uint8_t* data, std::size_t length) {
  // Unlike in end_instance, data is listed as required: a write has no form that works from a
  // handle alone.
  return on_writer(writer, {{data, "data"}}, [&](DataWriter& entity) {
    return to_return_code(entity.write(bytes(data, length)));
  });
}

std::int32_t zorvane_datawriter_write_serialized_w_timestamp(ZorvaneDataWriter* writer,
                                                             const std::uint8_t* data,
                                                             std::size_t length, std::int32_t sec,
                                                             std::uint32_t nanosec) {
  return on_writer(writer, {{data, "data"}}, [&](DataWriter& entity) {
    // The C signature carries the time as two plain integers, and they are joined into a Time only
    // here. The designated initializers tie each integer to its field by name.
    return to_return_code(entity.write_w_timestamp(bytes(data, length), std::nullopt,
                                                   Time{.sec = sec, .nanosec = nanosec}));
  });
}

// First half of a loan: the caller fills the returned buffer, then passes the loan either to
// commit, with the number of bytes used, or to abort. The loan handle owns the buffer, so data_out
// must not be used once the loan was committed or aborted.
std::int32_t zorvane_datawriter_prepare_serialized_write(ZorvaneDataWriter* writer,
                                                         std::size_t size, std::uint8_t** data_out,
                                                         std::size_t* capacity_out,
                                                         ZorvaneSerializedWriteLoan** loan_out) {
  return on_writer(writer,
                   {{data_out, "data_out"}, {capacity_out, "capacity_out"}, {loan_out, "loan_out"}},
                   [&](DataWriter& entity) -> std::int32_t {
                     *data_out = nullptr;
                     *capacity_out = 0;
                     *loan_out = nullptr;
                     // Checked before the writer is asked for a buffer, so an oversized request
                     // takes nothing from it. A size equal to kMaxLoanSize still passes.
                     if (size > kMaxLoanSize)
                       return error_to_return_code(DdsError(DdsError::Kind::OutOfResources));
                     auto change = entity.prepare_serialized_write(size);
                     // The outputs were cleared above, so after a failure the caller sees null, 0
                     // and null instead of old values.
                     if (!change) return error_to_return_code(change.error());
                     // The caller may fill the whole capacity: the buffer is that long, so the
                     // commit only ever shortens it and never overwrites what was written past the
                     // requested size.
                     auto& buffer = change->data_mut();
                     // With a requested size of 100 and a buffer whose capacity is 256, the buffer
                     // becomes 256 bytes long and capacity_out reports 256, not 100.
                     buffer.resize(buffer.capacity());
                     // Must be read after the resize and before the change moves into the loan. It
                     // stays right only as long as moving a change hands over its buffer and does
                     // not copy the bytes elsewhere.
                     std::uint8_t* address = buffer.data();
                     // Taken now because buffer refers into the change that the next statement
                     // moves from.
                     const std::size_t capacity = buffer.size();
                     // The outputs are filled in only after the handle exists, so a caller never
                     // gets an address without the loan that owns it.
                     auto* loan = make_handle<ZorvaneSerializedWriteLoan, WriteLoanCell>(
                         WriteLoan{std::move(*change), entity.weak_from_this()});
                     *data_out = address;
                     *capacity_out = capacity;
                     *loan_out = loan;
                     return ZorvaneOk;
                   });
}

// Second half of a loan. On success the loan handle is gone and must not be used again. On failure
// the handle still exists, and the caller has to give it back with abort.
std::int32_t zorvane_datawriter_commit_serialized_write(ZorvaneDataWriter* writer,
                                                        ZorvaneSerializedWriteLoan* loan,
                                                        std::size_t size) {
  return on_writer(writer, {{loan, "loan"}}, [&](DataWriter& entity) -> std::int32_t {
    auto* cell = open<WriteLoanCell>(loan);
    if (cell == nullptr) return ZorvaneBadParameter;
    // Only a commit that failed leaves a cell without a change, since a successful one frees the
    // cell. Such a loan cannot be committed again.
    if (!cell->value.change) {
      set_last_error("serialized write loan already consumed");
      return ZorvaneError;
    }
    // Another writer's loan stays full, for its abort.
    if (cell->value.writer.lock().get() != &entity) return ZorvaneBadParameter;
    CacheChange change = std::move(*cell->value.change);
    // Moving from the value leaves the optional engaged, so without this reset the check above
    // would take an emptied loan for a full one.
    cell->value.change.reset();
    // The loan is already empty at this point, so if the writer refuses the commit, the bytes are
    // not put back and the sample has to be prepared anew.
    auto committed = entity.commit_serialized_write(std::move(change), size);
    if (!committed) return error_to_return_code(committed.error());
    // Reached only on success. The error return above leaves the cell in place, so that abort can
    // still free it.
    free_cell(cell);
    return ZorvaneOk;
  });
}

std::int32_t zorvane_datawriter_abort_serialized_write(ZorvaneSerializedWriteLoan* loan) {
  // No writer is needed to give a loan back, so this also works for a loan whose writer no longer
  // exists.
  return entry([&]() -> std::int32_t {
    // A null loan counts as nothing to do, which lets cleanup code call this without a check.
    if (loan == nullptr) return ZorvaneOk;
    auto* cell = open<WriteLoanCell>(loan);
    if (cell == nullptr) return ZorvaneBadParameter;
    // Destroys the change if the loan still holds one. After a failed commit only the empty cell
    // is left to free.
    free_cell(cell);
    return ZorvaneOk;
  });
}

std::int32_t zorvane_datawriter_register_instance(ZorvaneDataWriter* writer,
                                                  const std::uint8_t* key, std::size_t length,
                                                  std::uint8_t* handle_out) {
  return on_writer(writer, {{key, "key"}, {handle_out, "handle_out"}}, [&](DataWriter& entity) {
    auto handle = entity.register_instance(bytes(key, length));
    // Written with its full name because the parameter handle_out hides the function of the same
    // name. The caller's buffer is written only on success and must have room for the 16 bytes of
    // a handle.
    if (handle) ::zorvane::ffi::handle_out(*handle, handle_out);
    return to_return_code(handle);
  });
}

std::int32_t zorvane_datawriter_dispose(ZorvaneDataWriter* writer, const std::uint8_t* data,
                                        std::size_t length, const std::uint8_t* handle) {
  // The by-data lambda passes the instance along with the sample, while the by-handle lambda has
  // nothing but the instance to go by.
  return end_instance(
      writer, data, length, handle,
      [](DataWriter& w, auto sample, const auto& instance) { return w.dispose(sample, instance); },
      [](DataWriter& w, const auto& instance) { return w.dispose_by_handle(instance); });
}

std::int32_t zorvane_datawriter_unregister_instance(ZorvaneDataWriter* writer,
                                                    const std::uint8_t* data, std::size_t length,
                                                    const std::uint8_t* handle) {
  // Makes the same choice as dispose: non-null data selects the first lambda, null data the
  // second.
  return end_instance(
      writer, data, length, handle,
      [](DataWriter& w, auto sample, const auto& instance) {
        return w.unregister_instance(sample, instance);
      },
      [](DataWriter& w, const auto& instance) {
        return w.unregister_instance_by_handle(instance);
      });
}

std::int32_t zorvane_datawriter_lookup_instance(ZorvaneDataWriter* writer, const std::uint8_t* key,
                                                std::size_t length, std::uint8_t* handle_out) {
  return on_writer(writer, {{key, "key"}, {handle_out, "handle_out"}}, [&](DataWriter& entity) {
    auto handle = entity.lookup_instance(bytes(key, length));
    // As in register_instance, a failed lookup leaves the caller's buffer as it was, so the return
    // code has to be looked at before the handle is used.
    if (handle) ::zorvane::ffi::handle_out(*handle, handle_out);
    return to_return_code(handle);
  });
}

// The writer answers its keys also once deleted; through the C API a deleted writer answers 20.
std::int32_t zorvane_datawriter_get_key_value(ZorvaneDataWriter* writer, const std::uint8_t* handle,
                                              std::uint8_t* key_buf, std::size_t buf_len,
                                              std::size_t* key_size_out) {
  return on_writer(writer,
                   {{handle, "handle"}, {key_buf, "key_buf"}, {key_size_out, "key_size_out"}},
                   [&](DataWriter& entity) -> std::int32_t {
                     if (entity.is_deleted()) {
                       return error_to_return_code(DdsError(DdsError::Kind::AlreadyDeleted));
                     }
                     // The result is passed on unopened, so copy_key_out also turns a failed
                     // get_key_value into the return code.
                     return copy_key_out(entity.get_key_value(handle_in(handle)), key_buf, buf_len,
                                         key_size_out);
                   });
}

std::int32_t zorvane_datawriter_assert_liveliness(ZorvaneDataWriter* writer) {
  return on_writer(writer, {},
                   [](DataWriter& entity) { return to_return_code(entity.assert_liveliness()); });
}

// A negative time-out is the C layer's refusal: 11, the last error unchanged.
std::int32_t zorvane_datawriter_wait_for_acknowledgments(ZorvaneDataWriter* writer,
                                                         std::int64_t timeout_ms) {
  return on_writer(writer, {}, [&](DataWriter& entity) -> std::int32_t {
    // Converted inside on_writer, so a bad writer handle is reported before a bad time-out.
    const auto timeout = acknowledgment_timeout_ms(timeout_ms);
    if (!timeout) return ZorvaneBadParameter;
    return to_return_code(entity.wait_for_acknowledgments(*timeout));
  });
}

}  // extern "C"
