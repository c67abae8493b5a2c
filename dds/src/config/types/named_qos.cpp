/*
 * Reads a QoS member that may take several forms by buffering the value and trying each form on a
 * fresh source over the buffer. read_single_or_seq chooses between nothing, one record and a list.
 * For the list it reads entries with read_named, which buffers the entry again and separates its
 * own keys from the record's. The specializations at the end just choose the entry type.
 */
#include "config/types/named_qos.hpp"

#include <array>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "config/types/buffered_value.hpp"

namespace zorvane::config::types {

namespace {

// The entry's own keys; the record's keys beside them are skipped here.
template <class Named>
constexpr auto own_members() {
  constexpr auto name = member<&Named::name>("name", Absence::Required).reader;
  // Settled at compile time for each entry type: one without a topic_filter member yields an array
  // of one reader, the others an array of two.
  if constexpr (requires { &Named::topic_filter; }) {
    return std::array{
        name, member<&Named::topic_filter>("topic_filter", Absence::OptionalOrDefaulted).reader};
  } else {
    return std::array{name};
  }
}

// Two passes over one buffered copy: the entry's own keys first, so that a missing or wrong
// name fails before any policy is read, then the record from the same object, which skips
// "name" and "topic_filter" as keys it does not know.
template <class Named>
ReadResult<Named> read_named(ValueSource& source) {
  using Record = decltype(Named::qos);
  const std::string type = fmt::format("{}Named", Record::type_name());
  auto head = source.peek();
  if (!head) return tl::unexpected(std::move(head.error()));
  // Refusing here puts the entry type's name in the error and rules out the array form before
  // anything is buffered.
  if ((*head)->kind != ValueKind::Object) return invalid_type(**head, "struct " + type);
  auto value = BufferedValue::capture(source);
  if (!value) return tl::unexpected(std::move(value.error()));

  Named out;
  static constexpr auto kOwnMembers = own_members<Named>();
  BufferedSource own(*value);
  if (auto read = read_record_into(own, type, kOwnMembers, &out); !read) {
    return tl::unexpected(std::move(read.error()));
  }
  BufferedSource members(*value);
  // Has to stay alive across the deserialize call below, since the spelling {"X": {}} for a kind
  // is accepted only inside a named record.
  const ValueSource::NamedRecordScope named(members);
  auto qos = deserialize<Record>(members);
  if (!qos) return tl::unexpected(std::move(qos.error()));
  out.qos = std::move(*qos);
  return out;
}

template <class Named>
ReadResult<SingleOrSeq<Named>> read_single_or_seq(ValueSource& source) {
  using Record = typename SingleOrSeq<Named>::Record;
  auto head = source.peek();
  if (!head) return tl::unexpected(std::move(head.error()));
  // Null is consumed and not just peeked at, so that the caller's source moves past it.
  if ((*head)->kind == ValueKind::Null) {
    (void)source.next();
    return SingleOrSeq<Named>{};
  }
  auto value = BufferedValue::capture(source);
  if (!value) return tl::unexpected(std::move(value.error()));
  BufferedSource single(*value);
  // Trying the record first decides ambiguous input: [] becomes one unnamed record, not an empty
  // list. A failure is dropped here because the list may still match.
  if (auto record = deserialize<Record>(single)) return SingleOrSeq<Named>{std::move(*record)};
  // A new source is needed, as the failed attempt may have consumed part of the first one.
  BufferedSource list(*value);
  if (auto entries = read_list<Named, &read_named<Named>>(list)) {
    return SingleOrSeq<Named>{std::move(*entries)};
  }
  return no_variant_matched("SingleOrSeq");
}

}  // namespace

template <>
ReadResult<SingleOrSeq<DomainParticipantQosNamed>> deserialize<
    SingleOrSeq<DomainParticipantQosNamed>>(ValueSource& source) {
  return read_single_or_seq<DomainParticipantQosNamed>(source);
}

template <>
ReadResult<SingleOrSeq<TopicQosNamed>> deserialize<SingleOrSeq<TopicQosNamed>>(
    ValueSource& source) {
  return read_single_or_seq<TopicQosNamed>(source);
}

template <>
ReadResult<SingleOrSeq<PublisherQosNamed>> deserialize<SingleOrSeq<PublisherQosNamed>>(
    ValueSource& source) {
  return read_single_or_seq<PublisherQosNamed>(source);
}

template <>
ReadResult<SingleOrSeq<SubscriberQosNamed>> deserialize<SingleOrSeq<SubscriberQosNamed>>(
    ValueSource& source) {
  return read_single_or_seq<SubscriberQosNamed>(source);
}

template <>
ReadResult<SingleOrSeq<DataWriterQosNamed>> deserialize<SingleOrSeq<DataWriterQosNamed>>(
    ValueSource& source) {
  return read_single_or_seq<DataWriterQosNamed>(source);
}

template <>
ReadResult<SingleOrSeq<DataReaderQosNamed>> deserialize<SingleOrSeq<DataReaderQosNamed>>(
    ValueSource& source) {
  return read_single_or_seq<DataReaderQosNamed>(source);
}

}  // namespace zorvane::config::types
