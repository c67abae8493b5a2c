// The accessors of the builtin topic data records: keys, GUIDs, names, kinds, durations and
// user data, one body for publications and subscriptions.

#include <algorithm>
#include <cstring>

#include "builtin_records.hpp"
#include "cells.hpp"
#include "entry.hpp"

using namespace zorvane::ffi;
namespace policy = zorvane::infrastructure::qos;

namespace {

// Adapts a body that returns nothing to on_cell, which expects a return code. The bodies passed in
// this file write through their required output pointers without a null test, so each such pointer
// has to be listed in `outputs` with the name it is reported under.
template <class CellType, class Handle, class Body>
std::int32_t on_record(const Handle* data, std::initializer_list<Required> outputs, Body&& body) {
  return on_cell<CellType>(data, "data", outputs, [&](const auto& record) {
    body(record);
    // Reached whenever the body returns, so a body run through here has no way to report a failure
    // of its own. An accessor that must answer another code, as record_text does, calls on_cell
    // directly.
    return std::int32_t{ZorvaneOk};
  });
}

// The three words, each most significant byte first: a key made from a GUID prefix reads back
// as the prefix's bytes.
void write_record_key(std::uint8_t* key_out,
                      const zorvane::builtin::parameter_list::BuiltinTopicKey& key) {
  // Writes 12 bytes in all, so the caller's array must hold at least that many. The shift makes
  // the order independent of the host's endianness: for byte 0 to 3 it is 24, 16, 8, 0, so a word
  // 0x01020304 comes out as 1, 2, 3, 4. Byte 2 of word 1 lands at index 6.
  for (std::size_t word = 0; word < 3; ++word) {
    for (std::size_t byte = 0; byte < 4; ++byte) {
      key_out[word * 4 + byte] = static_cast<std::uint8_t>(key.value[word] >> (8 * (3 - byte)));
    }
  }
}

// A size query without a buffer; otherwise the text and its NUL, or 101 with nothing written.
template <class CellType, class Handle, class Member>
std::int32_t record_text(const Handle* data, char* buf, std::size_t buf_len, std::size_t* len_out,
                         Member member) {
  // No output is listed as required because both `len_out` and `buf` may be null here. The
  // explicit return type lets the lambda return differing codes as one type.
  return on_cell<CellType>(data, "data", {}, [&](const auto& record) -> std::int32_t {
    const std::string& text = member(record);
    // The length counts the NUL, so "abc" reports 4 and an empty text reports 1. It is set before
    // the buffer is looked at, so a caller that gets 101 also learns the size to allocate for the
    // next call.
    if (len_out != nullptr) *len_out = text.size() + 1;
    // Either a null buffer or a zero capacity makes the call a size query. A zero capacity
    // therefore answers 0 and not 101, although not even the NUL would fit.
    if (buf == nullptr || buf_len == 0) return ZorvaneOk;
    // For "abc" a capacity of 3 is refused and 4 is accepted; the text is never cut short, unlike
    // user data in record_user_data.
    if (buf_len < text.size() + 1) return ZorvaneBufferTooSmall;
    // Copies by size and not up to a NUL, so the terminator has to be added separately on the next
    // line.
    std::memcpy(buf, text.data(), text.size());
    buf[text.size()] = '\0';
    return ZorvaneOk;
  });
}

// The full length always; as many bytes as fit, never 101.
template <class CellType, class Handle>
std::int32_t record_user_data(const Handle* data, std::uint8_t* buf, std::size_t buf_len,
                              std::size_t* size_out) {
  // Here the size pointer is required, while the buffer is optional. With 10 bytes stored and a
  // capacity of 4, the first 4 are copied, `size_out` becomes 10 and the answer is still 0, so a
  // caller detects truncation only by comparing `size_out` with its capacity.
  return on_record<CellType>(data, {{size_out, "size_out"}}, [&](const auto& record) {
    const auto& bytes = record.user_data.value;
    *size_out = bytes.size();
    // Empty user data may have no storage at all, which memcpy must not be given.
    if (buf != nullptr && buf_len != 0 && !bytes.empty()) {
      // The smaller of the two sizes bounds both the read from the record and the write to the
      // caller's buffer.
      std::memcpy(buf, bytes.data(), std::min(buf_len, bytes.size()));
    }
  });
}

// Ends the life of a record handle. It takes a non-const handle, and after a return of 0 the
// caller must not use that pointer again, nor pass it here a second time.
template <class CellType, class Handle>
std::int32_t destroy_record(Handle* data) {
  return entry([&] {
    // A nonzero code means a required pointer was missing and is returned as it is, before the
    // handle is opened.
    if (auto code = check_required({{data, "data"}})) return code;
    // Opening yields null when the handle is not one of `CellType`; that answers a bad parameter
    // and nothing is freed.
    auto* cell = open<CellType>(data);
    if (cell == nullptr) return std::int32_t{ZorvaneBadParameter};
    free_cell(cell);
    return std::int32_t{ZorvaneOk};
  });
}

// Works for all three record kinds, since each has a `key` member; `key_out` receives the 12 bytes
// laid out by write_record_key.
template <class CellType, class Handle>
std::int32_t record_key(const Handle* data, std::uint8_t* key_out) {
  return on_record<CellType>(data, {{key_out, "key_out"}},
                             [&](const auto& record) { write_record_key(key_out, record.key); });
}

// Uses the same 12-byte layout as record_key, so a caller can compare the result byte for byte
// with a participant record's key. It is instantiated for publications and subscriptions only.
template <class CellType, class Handle>
std::int32_t record_participant_key(const Handle* data, std::uint8_t* key_out) {
  return on_record<CellType>(data, {{key_out, "key_out"}}, [&](const auto& record) {
    write_record_key(key_out, record.participant_key);
  });
}

template <class CellType, class Handle>
std::int32_t record_guid(const Handle* data, std::uint8_t* guid_out) {
  return on_record<CellType>(data, {{guid_out, "guid_out"}}, [&](const auto& record) {
    // The converted GUID is kept in a local so that its bytes still exist when memcpy reads them.
    // Its own size decides how much is written, and `guid_out` must have room for that.
    const auto guid = record.endpoint_guid.to_c_guid();
    std::memcpy(guid_out, guid.data(), guid.size());
  });
}

// Reliability reads 1 for every kind but best effort; the other kinds are numbered as their
// codes.
template <class CellType, class Handle, class Kind>
std::int32_t record_kind(const Handle* data, std::int32_t* kind_out, Kind kind) {
  // `kind` maps the record to a number, so one body serves reliability, durability and liveliness.
  return on_record<CellType>(data, {{kind_out, "kind_out"}},
                             [&](const auto& record) { *kind_out = kind(record); });
}
// The result is chosen by comparison and does not depend on the numeric values of the runtime
// enumeration, unlike the two casts below.
constexpr auto kRecordReliability = [](const auto& record) {
  return record.reliability.kind == policy::ReliabilityQosPolicyKind::BestEffort ? 0 : 1;
};
// The enumerator's value goes to C unchanged, so renumbering the runtime enumeration would change
// what C callers read.
constexpr auto kRecordDurability = [](const auto& record) {
  return static_cast<std::int32_t>(record.durability.kind);
};
constexpr auto kRecordLiveliness = [](const auto& record) {
  return static_cast<std::int32_t>(record.liveliness.kind);
};

// Both halves of the duration are required outputs: a caller that wants only the seconds must
// still pass a place for the nanoseconds.
template <class CellType, class Handle, class Member>
std::int32_t record_duration(const Handle* data, std::int32_t* sec_out, std::uint32_t* nanosec_out,
                             Member member) {
  return on_record<CellType>(data, {{sec_out, "sec_out"}, {nanosec_out, "nanosec_out"}},
                             [&](const auto& record) {
                               // Binds to the duration inside the record, which is used only while
                               // the callback runs; the two parts are then copied out without
                               // conversion or normalising.
                               const zorvane::infrastructure::Duration& d = member(record);
                               *sec_out = d.sec;
                               *nanosec_out = d.nanosec;
                             });
}
// The trailing `const auto&` makes the accessor return a reference into the record; a plain lambda
// would return a copy. The reference must not be kept beyond the callback that received the
// record.
constexpr auto kRecordLeaseDuration = [](const auto& record) -> const auto& {
  return record.liveliness.lease_duration;
};
constexpr auto kRecordDeadline = [](const auto& record) -> const auto& {
  return record.deadline.period;
};
// Returning by reference matters most for the two names, where a copy would mean duplicating a
// string on each call.
constexpr auto kRecordTopicName = [](const auto& record) -> const auto& {
  return record.topic_name;
};
constexpr auto kRecordTypeName = [](const auto& record) -> const auto& { return record.type_name; };

}  // namespace

extern "C" {

// The C entry points name the cell type and let the handle type be deduced from `data`. Each one
// must name the cell that belongs to its handle kind.
std::int32_t zorvane_participant_builtin_topic_data_get_key(
    const ZorvaneParticipantBuiltinTopicData* data, std::uint8_t* key_out) {
  return record_key<ParticipantDataCell>(data, key_out);
}
// A buffer that is too short gets a truncated copy and the answer 0; the full size is in
// `size_out`.
std::int32_t zorvane_participant_builtin_topic_data_get_user_data(
    const ZorvaneParticipantBuiltinTopicData* data, std::uint8_t* buf, std::size_t buf_len,
    std::size_t* size_out) {
  return record_user_data<ParticipantDataCell>(data, buf, buf_len, size_out);
}
std::int32_t zorvane_participant_builtin_topic_data_destroy(
    ZorvaneParticipantBuiltinTopicData* data) {
  return destroy_record<ParticipantDataCell>(data);
}

std::int32_t zorvane_publication_builtin_topic_data_get_key(
    const ZorvanePublicationBuiltinTopicData* data, std::uint8_t* key_out) {
  return record_key<PublicationDataCell>(data, key_out);
}
std::int32_t zorvane_publication_builtin_topic_data_get_participant_key(
    const ZorvanePublicationBuiltinTopicData* data, std::uint8_t* key_out) {
  return record_participant_key<PublicationDataCell>(data, key_out);
}
std::int32_t zorvane_publication_builtin_topic_data_get_endpoint_guid(
    const ZorvanePublicationBuiltinTopicData* data, std::uint8_t* guid_out) {
  return record_guid<PublicationDataCell>(data, guid_out);
}
// Usually called twice: first with a null buffer to learn the length including the NUL, then with
// a buffer of that length.
std::int32_t zorvane_publication_builtin_topic_data_get_topic_name(
    const ZorvanePublicationBuiltinTopicData* data, char* buf, std::size_t buf_len,
    std::size_t* len_out) {
  return record_text<PublicationDataCell>(data, buf, buf_len, len_out, kRecordTopicName);
}
std::int32_t zorvane_publication_builtin_topic_data_get_type_name(
    const ZorvanePublicationBuiltinTopicData* data, char* buf, std::size_t buf_len,
    std::size_t* len_out) {
  return record_text<PublicationDataCell>(data, buf, buf_len, len_out, kRecordTypeName);
}
std::int32_t zorvane_publication_builtin_topic_data_get_reliability_kind(
    const ZorvanePublicationBuiltinTopicData* data, std::int32_t* kind_out) {
  return record_kind<PublicationDataCell>(data, kind_out, kRecordReliability);
}
std::int32_t zorvane_publication_builtin_topic_data_get_durability_kind(
    const ZorvanePublicationBuiltinTopicData* data, std::int32_t* kind_out) {
  return record_kind<PublicationDataCell>(data, kind_out, kRecordDurability);
}
std::int32_t zorvane_publication_builtin_topic_data_get_liveliness_kind(
    const ZorvanePublicationBuiltinTopicData* data, std::int32_t* kind_out) {
  return record_kind<PublicationDataCell>(data, kind_out, kRecordLiveliness);
}
// The lease duration is stored within the liveliness policy, so it is read through that and not
// from a field of its own.
std::int32_t zorvane_publication_builtin_topic_data_get_liveliness_lease_duration(
    const ZorvanePublicationBuiltinTopicData* data, std::int32_t* sec_out,
    std::uint32_t* nanosec_out) {
  return record_duration<PublicationDataCell>(data, sec_out, nanosec_out, kRecordLeaseDuration);
}
std::int32_t zorvane_publication_builtin_topic_data_get_deadline(
    const ZorvanePublicationBuiltinTopicData* data, std::int32_t* sec_out,
    std::uint32_t* nanosec_out) {
  return record_duration<PublicationDataCell>(data, sec_out, nanosec_out, kRecordDeadline);
}
std::int32_t zorvane_publication_builtin_topic_data_get_user_data(
    const ZorvanePublicationBuiltinTopicData* data, std::uint8_t* buf, std::size_t buf_len,
    std::size_t* size_out) {
  return record_user_data<PublicationDataCell>(data, buf, buf_len, size_out);
}
std::int32_t zorvane_publication_builtin_topic_data_destroy(
    ZorvanePublicationBuiltinTopicData* data) {
  return destroy_record<PublicationDataCell>(data);
}

// The subscription calls run the same templates as the publication calls, so a change to a
// template changes both sides at once.
std::int32_t zorvane_subscription_builtin_topic_data_get_key(
    const ZorvaneSubscriptionBuiltinTopicData* data, std::uint8_t* key_out) {
  return record_key<SubscriptionDataCell>(data, key_out);
}
std::int32_t zorvane_subscription_builtin_topic_data_get_participant_key(
    const ZorvaneSubscriptionBuiltinTopicData* data, std::uint8_t* key_out) {
  return record_participant_key<SubscriptionDataCell>(data, key_out);
}
std::int32_t zorvane_subscription_builtin_topic_data_get_endpoint_guid(
    const ZorvaneSubscriptionBuiltinTopicData* data, std::uint8_t* guid_out) {
  return record_guid<SubscriptionDataCell>(data, guid_out);
}
std::int32_t zorvane_subscription_builtin_topic_data_get_topic_name(
    const ZorvaneSubscriptionBuiltinTopicData* data, char* buf, std::size_t buf_len,
    std::size_t* len_out) {
  return record_text<SubscriptionDataCell>(data, buf, buf_len, len_out, kRecordTopicName);
}
std::int32_t zorvane_subscription_builtin_topic_data_get_type_name(
    const ZorvaneSubscriptionBuiltinTopicData* data, char* buf, std::size_t buf_len,
    std::size_t* len_out) {
  return record_text<SubscriptionDataCell>(data, buf, buf_len, len_out, kRecordTypeName);
}
// Answers 0 for best effort and 1 otherwise, as for publications, so the two ends can be compared
// directly.
std::int32_t zorvane_subscription_builtin_topic_data_get_reliability_kind(
    const ZorvaneSubscriptionBuiltinTopicData* data, std::int32_t* kind_out) {
  return record_kind<SubscriptionDataCell>(data, kind_out, kRecordReliability);
}
std::int32_t zorvane_subscription_builtin_topic_data_get_durability_kind(
    const ZorvaneSubscriptionBuiltinTopicData* data, std::int32_t* kind_out) {
  return record_kind<SubscriptionDataCell>(data, kind_out, kRecordDurability);
}
std::int32_t zorvane_subscription_builtin_topic_data_get_liveliness_kind(
    const ZorvaneSubscriptionBuiltinTopicData* data, std::int32_t* kind_out) {
  return record_kind<SubscriptionDataCell>(data, kind_out, kRecordLiveliness);
}
std::int32_t zorvane_subscription_builtin_topic_data_get_liveliness_lease_duration(
    const ZorvaneSubscriptionBuiltinTopicData* data, std::int32_t* sec_out,
    std::uint32_t* nanosec_out) {
  return record_duration<SubscriptionDataCell>(data, sec_out, nanosec_out, kRecordLeaseDuration);
}
std::int32_t zorvane_subscription_builtin_topic_data_get_deadline(
    const ZorvaneSubscriptionBuiltinTopicData* data, std::int32_t* sec_out,
    std::uint32_t* nanosec_out) {
  return record_duration<SubscriptionDataCell>(data, sec_out, nanosec_out, kRecordDeadline);
}
std::int32_t zorvane_subscription_builtin_topic_data_get_user_data(
    const ZorvaneSubscriptionBuiltinTopicData* data, std::uint8_t* buf, std::size_t buf_len,
    std::size_t* size_out) {
  return record_user_data<SubscriptionDataCell>(data, buf, buf_len, size_out);
}
// Releases the record's cell; text and bytes fetched earlier stay valid, as the getters copied
// them into the caller's buffers.
std::int32_t zorvane_subscription_builtin_topic_data_destroy(
    ZorvaneSubscriptionBuiltinTopicData* data) {
  return destroy_record<SubscriptionDataCell>(data);
}

// Lifespan is read for publications only, so its accessor is written at the call and not as a
// shared constant. It too returns a reference, which record_duration reads within the callback.
std::int32_t zorvane_publication_builtin_topic_data_get_lifespan(
    const ZorvanePublicationBuiltinTopicData* data, std::int32_t* sec_out,
    std::uint32_t* nanosec_out) {
  return record_duration<PublicationDataCell>(
      data, sec_out, nanosec_out,
      [](const auto& record) -> const auto& { return record.lifespan.duration; });
}

}  // extern "C"
