/*
 * Reads domain and participant declarations from a ValueSource into plain records. Each
 * deserialize gives read_record a constant table that ties a key to a field and states what its
 * absence means. The order of a table is also the order of the array form, so moving an entry
 * changes which documents are accepted. References are stored as text and not checked against each
 * other.
 */
#include "config/types/declarations.hpp"

#include <limits>
#include <string>

#include "common/text_parse.hpp"

namespace zorvane::config::types {

// The head's kind decides the form. The integer 7 and the text "7" both give 7, and negative ids
// pass, as the range is that of the whole type. The integer 2147483648 is out of range and ends in
// the variant error, while the text "abc" ends in the parser's own error.
ReadResult<std::optional<std::int32_t>> read_domain_id(ValueSource& source) {
  auto head = source.next();
  if (!head) return tl::unexpected(std::move(head.error()));
  if (head->kind == ValueKind::Null) return std::optional<std::int32_t>();
  if (auto value = head->integer_within(std::numeric_limits<std::int32_t>::min(),
                                        std::numeric_limits<std::int32_t>::max())) {
    return std::optional<std::int32_t>(static_cast<std::int32_t>(*value));
  }
  if (head->kind == ValueKind::String) {
    auto parsed = common::parse_decimal<std::int32_t>(head->text);
    if (!parsed) {
      return read_error(ReadErrorKind::Invalid, std::string(common::describe(parsed.error())));
    }
    return std::optional<std::int32_t>(*parsed);
  }
  if (head->kind == ValueKind::Object || head->kind == ValueKind::Array) {
    // Takes the rest of the container before refusing it, so that an error inside it is reported
    // ahead of the variant mismatch.
    if (auto rest = source.finish(); !rest) return tl::unexpected(std::move(rest.error()));
  }
  return no_variant_matched("IntOrString");
}

// In the array form the first text is the name topics refer to and the second is the XML type.
template <>
ReadResult<RegisterType> deserialize<RegisterType>(ValueSource& source) {
  using R = RegisterType;
  static constexpr auto kShape =
      shape<R>("RegisterType", member<&R::name>("name", Absence::Required),
               member<&R::type_ref>("type_ref", Absence::Required));
  return read_record(source, kShape);
}

// The QoS is Optional, not OptionalOrDefaulted: a map may leave it out, but an array must still
// fill its place.
template <>
ReadResult<TopicDecl> deserialize<TopicDecl>(ValueSource& source) {
  using R = TopicDecl;
  static constexpr auto kShape =
      shape<R>("TopicDecl", member<&R::name>("name", Absence::Required),
               member<&R::register_type_ref>("register_type_ref", Absence::Required),
               member<&R::topic_qos>("topic_qos", Absence::Optional));
  return read_record(source, kShape);
}

// The id has a reader of its own because it may be a number or text. An absent id stays empty here
// and becomes 0 only in resolve_participant. An array holding just a name is a valid domain with
// no id, types or topics.
template <>
ReadResult<Domain> deserialize<Domain>(ValueSource& source) {
  using R = Domain;
  static constexpr auto kShape =
      shape<R>("Domain", member<&R::name>("name", Absence::Required),
               member<&R::domain_id, &read_domain_id>("domain_id", Absence::OptionalOrDefaulted),
               member<&R::register_types>("register_types"), member<&R::topics>("topics"));
  return read_record(source, kShape);
}

// A library without domains reads well; looking up a domain in it is what fails later.
template <>
ReadResult<DomainLibrary> deserialize<DomainLibrary>(ValueSource& source) {
  using R = DomainLibrary;
  static constexpr auto kShape = shape<R>(
      "DomainLibrary", member<&R::name>("name", Absence::Required), member<&R::domains>("domains"));
  return read_record(source, kShape);
}

// The topic_ref names a topic of the participant's domain, which is not known at this point, so a
// wrong name shows up only in resolve_topic.
template <>
ReadResult<DataWriterDecl> deserialize<DataWriterDecl>(ValueSource& source) {
  using R = DataWriterDecl;
  static constexpr auto kShape =
      shape<R>("DataWriterDecl", member<&R::name>("name", Absence::Required),
               member<&R::topic_ref>("topic_ref", Absence::Required),
               member<&R::datawriter_qos>("datawriter_qos", Absence::Optional));
  return read_record(source, kShape);
}

template <>
ReadResult<DataReaderDecl> deserialize<DataReaderDecl>(ValueSource& source) {
  using R = DataReaderDecl;
  static constexpr auto kShape =
      shape<R>("DataReaderDecl", member<&R::name>("name", Absence::Required),
               member<&R::topic_ref>("topic_ref", Absence::Required),
               member<&R::datareader_qos>("datareader_qos", Absence::Optional));
  return read_record(source, kShape);
}

// The QoS stands before the writers, so an array that lists writers has to fill the QoS place
// first.
template <>
ReadResult<PublisherDecl> deserialize<PublisherDecl>(ValueSource& source) {
  using R = PublisherDecl;
  static constexpr auto kShape =
      shape<R>("PublisherDecl", member<&R::name>("name", Absence::Required),
               member<&R::publisher_qos>("publisher_qos", Absence::Optional),
               member<&R::data_writers>("data_writers"));
  return read_record(source, kShape);
}

template <>
ReadResult<SubscriberDecl> deserialize<SubscriberDecl>(ValueSource& source) {
  using R = SubscriberDecl;
  static constexpr auto kShape =
      shape<R>("SubscriberDecl", member<&R::name>("name", Absence::Required),
               member<&R::subscriber_qos>("subscriber_qos", Absence::Optional),
               member<&R::data_readers>("data_readers"));
  return read_record(source, kShape);
}

// The domain_ref is kept as one text and split only on resolution. A text that does not split into
// library and domain reads without error here and makes resolve_participant return nothing.
template <>
ReadResult<ParticipantDecl> deserialize<ParticipantDecl>(ValueSource& source) {
  using R = ParticipantDecl;
  static constexpr auto kShape =
      shape<R>("ParticipantDecl", member<&R::name>("name", Absence::Required),
               member<&R::domain_ref>("domain_ref", Absence::Required),
               member<&R::domain_participant_qos>("domain_participant_qos", Absence::Optional),
               member<&R::publishers>("publishers"), member<&R::subscribers>("subscribers"));
  return read_record(source, kShape);
}

// Only the name is required; a library without participants is an empty list.
template <>
ReadResult<ParticipantLibrary> deserialize<ParticipantLibrary>(ValueSource& source) {
  using R = ParticipantLibrary;
  static constexpr auto kShape =
      shape<R>("ParticipantLibrary", member<&R::name>("name", Absence::Required),
               member<&R::domain_participants>("domain_participants"));
  return read_record(source, kShape);
}

}  // namespace zorvane::config::types
