#pragma once

// The C records of statuses, sample information and instance handles, made from the DCPS
// values.

#include <cstdint>
#include <cstring>
#include <span>

#include "dcps/subscription/sample_info.hpp"
#include "infrastructure/error.hpp"
#include "infrastructure/status.hpp"
#include "serialize/shared_bytes.hpp"
#include "types/instance_handle.hpp"
#include "zorvane/zorvane.h"

namespace zorvane::ffi {

ZorvanePublicationMatchedStatus to_c(const infrastructure::PublicationMatchedStatus& status);
ZorvaneLivelinessLostStatus to_c(const infrastructure::LivelinessLostStatus& status);
ZorvaneOfferedDeadlineMissedStatus to_c(const infrastructure::OfferedDeadlineMissedStatus& status);
ZorvaneOfferedIncompatibleQosStatus to_c(
    const infrastructure::OfferedIncompatibleQosStatus& status);
ZorvaneOfferedIncompatibleTypeStatus to_c(
    const infrastructure::OfferedIncompatibleTypeStatus& status);
ZorvaneSubscriptionMatchedStatus to_c(const infrastructure::SubscriptionMatchedStatus& status);
ZorvaneLivelinessChangedStatus to_c(const infrastructure::LivelinessChangedStatus& status);
ZorvaneSampleRejectedStatus to_c(const infrastructure::SampleRejectedStatus& status);
ZorvaneSampleLostStatus to_c(const infrastructure::SampleLostStatus& status);
ZorvaneRequestedDeadlineMissedStatus to_c(
    const infrastructure::RequestedDeadlineMissedStatus& status);
ZorvaneRequestedIncompatibleQosStatus to_c(
    const infrastructure::RequestedIncompatibleQosStatus& status);
ZorvaneRequestedIncompatibleTypeStatus to_c(
    const infrastructure::RequestedIncompatibleTypeStatus& status);
CSampleInfo to_c(const dcps::subscription::SampleInfo& info);

// The 16 bytes of a handle, without its defined flag.
inline void handle_out(const types::InstanceHandle& handle, std::uint8_t* out) {
  std::memcpy(out, handle.value.data(), handle.value.size());
}
// A handle passed in: NULL or 16 zero bytes is the nil handle, anything else a defined one.
types::InstanceHandle handle_in(const std::uint8_t* bytes);
// Always a defined handle of the 16 bytes, zeros too.
types::InstanceHandle defined_handle_in(const std::uint8_t* bytes);

// Bytes out through a buffer, its capacity and a length: the length is always written once the
// bytes are known; 101 when `buf_len` is shorter (nothing copied), else the copy and 0.
std::int32_t copy_bytes_out(std::span<const std::uint8_t> bytes, std::uint8_t* buf,
                            std::size_t buf_len, std::size_t* size_out);
// The same for a key an operation answered, or its error's code.
std::int32_t copy_key_out(const infrastructure::DdsResult<serialize::SharedBytes>& key,
                          std::uint8_t* buf, std::size_t buf_len, std::size_t* size_out);

}  // namespace zorvane::ffi
