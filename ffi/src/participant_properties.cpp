// The property policy of a participant QoS object: text and binary settings by name, and the
// multicast time-to-live stored as one of them.

#include <cstring>
#include <string>
#include <vector>

#include "cells.hpp"
#include "entry.hpp"
#include "infrastructure/participant_properties.hpp"

using namespace zorvane::ffi;
using zorvane::infrastructure::PropertyQosPolicy;

namespace {

// The body on an open QoS object's property policy, after the pointers are checked in order.
template <class Body>
std::int32_t on_property_policy(ZorvaneDomainParticipantQos* qos,
                                std::initializer_list<Required> pointers, Body&& body) {
  // The body works on the record inside the cell, not on a copy, so its edits stay in this QoS
  // object. A participant sees them only when the object is passed to a create or set_qos call.
  return on_cell<ParticipantQosCell>(qos, "qos", pointers,
                                     [&](auto& record) { return body(record.property); });
}

}  // namespace

extern "C" {

std::int32_t zorvane_participant_qos_add_property(ZorvaneDomainParticipantQos* qos,
                                                  const char* name, const char* value,
                                                  std::uint8_t propagate) {
  return on_property_policy(
      qos, {{name, "name"}, {value, "value"}}, [&](PropertyQosPolicy& policy) {
        auto name_text = text_in(name);
        auto value_text = text_in(value);
        // Both texts are converted before the policy is touched, so a bad value cannot leave a
        // half-made entry behind.
        if (!name_text || !value_text) return std::int32_t{ZorvaneBadParameter};
        policy.add_property(*name_text, std::string(*value_text), propagate != 0);
        return std::int32_t{ZorvaneOk};
      });
}

std::int32_t zorvane_participant_qos_add_binary_property(ZorvaneDomainParticipantQos* qos,
                                                         const char* name, const std::uint8_t* data,
                                                         std::size_t length,
                                                         std::uint8_t propagate) {
  // `data` is left out of the required pointers because null is allowed for it when `length` is 0.
  return on_property_policy(qos, {{name, "name"}}, [&](PropertyQosPolicy& policy) {
    auto name_text = text_in(name);
    if (!name_text) return std::int32_t{ZorvaneBadParameter};
    if (length > 0) {
      if (auto code = check_required({{data, "data"}})) return code;
    }
    // The bytes are copied, so the caller may reuse its buffer at once. With null and 0 the range
    // is empty and the property gets an empty value.
    std::vector<std::uint8_t> bytes(data, data + length);
    policy.add_binary_property(*name_text, std::move(bytes), propagate != 0);
    return std::int32_t{ZorvaneOk};
  });
}

// Can be called twice to size the buffer. For a 5-byte value, a call with `buf_len` 0 sets
// `*out_len` to 5 and answers ZorvaneBufferTooSmall; a second call with 5 bytes of room copies the
// value.
std::int32_t zorvane_participant_qos_find_property(ZorvaneDomainParticipantQos* qos,
                                                   const char* name, std::uint8_t* out_buf,
                                                   std::size_t buf_len, std::size_t* out_len) {
  return on_property_policy(qos, {{name, "name"}, {out_len, "out_len"}},
                            [&](PropertyQosPolicy& policy) {
                              auto name_text = text_in(name);
                              if (!name_text) return std::int32_t{ZorvaneBadParameter};
                              auto found = policy.find_property(*name_text);
                              if (!found) {
                                *out_len = 0;
                                return std::int32_t{ZorvaneNoData};
                              }
                              *out_len = found->size();
                              // Tested before `out_buf`, so a size query may pass a null buffer. A
                              // buffer of exactly the value's size is enough, as no terminator is
                              // added.
                              if (buf_len < found->size())
                                return std::int32_t{ZorvaneBufferTooSmall};
                              // An empty value is a success with length 0, while a missing
                              // property has length 0 and ZorvaneNoData; only the code tells them
                              // apart. Leaving here also means `out_buf` may be null.
                              if (found->empty()) return std::int32_t{ZorvaneOk};
                              if (auto code = check_required({{out_buf, "out_buf"}})) return code;
                              std::memcpy(out_buf, found->data(), found->size());
                              return std::int32_t{ZorvaneOk};
                            });
}

std::int32_t zorvane_participant_qos_remove_property(ZorvaneDomainParticipantQos* qos,
                                                     const char* name) {
  return on_property_policy(qos, {{name, "name"}}, [&](PropertyQosPolicy& policy) {
    auto name_text = text_in(name);
    if (!name_text) return std::int32_t{ZorvaneBadParameter};
    // Removing a name that is not there changes nothing and is reported as ZorvaneNoData, which a
    // caller may treat as harmless.
    return policy.remove_property(*name_text) ? std::int32_t{ZorvaneOk}
                                              : std::int32_t{ZorvaneNoData};
  });
}

std::int32_t zorvane_participant_qos_get_properties_with_prefix(ZorvaneDomainParticipantQos* qos,
                                                                const char* prefix,
                                                                ZorvanePropertyCallback callback,
                                                                void* user_data) {
  return on_property_policy(qos, {{prefix, "prefix"}}, [&](PropertyQosPolicy& policy) {
    // Checked by hand, after `prefix`: a function pointer does not convert to the object pointers
    // in the required list.
    if (callback == nullptr) return std::int32_t{ZorvaneNullPointer};
    auto prefix_text = text_in(prefix);
    if (!prefix_text) return std::int32_t{ZorvaneBadParameter};
    // A copy of the list: the callback may change the object it was listed from.
    const auto entries = policy.value;
    for (const auto& entry : entries) {
      // The match is case-sensitive and on leading characters only: "a." selects "a.x" but neither
      // "A.x" nor "b.a.x".
      if (!entry.name.starts_with(*prefix_text)) continue;
      // The copies are C strings: a name or value holding a NUL cannot be handed over whole.
      if (entry.name.find('\0') != std::string::npos ||
          entry.value.find('\0') != std::string::npos) {
        // Entries listed earlier have already reached the callback by now, so this code can follow
        // a partial listing.
        return std::int32_t{ZorvaneBadParameter};
      }
      // A non-zero answer ends the listing early and the call still returns ZorvaneOk. The strings
      // belong to the local copy of the list, so a callback must copy what it wants to keep after
      // the call.
      if (callback(entry.name.c_str(), entry.value.c_str(), user_data) != 0) break;
    }
    return std::int32_t{ZorvaneOk};
  });
}

std::int32_t zorvane_participant_qos_set_multicast_ttl(ZorvaneDomainParticipantQos* qos,
                                                       std::uint8_t ttl) {
  // No range is checked here: each value from 0 to 255 is passed on as given.
  return on_property_policy(qos, {}, [&](PropertyQosPolicy& policy) {
    zorvane::infrastructure::set_multicast_ttl(policy, ttl);
    return std::int32_t{ZorvaneOk};
  });
}

}  // extern "C"
