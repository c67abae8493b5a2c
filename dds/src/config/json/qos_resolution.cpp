// Resolving a participant declaration: every reference followed, every QoS merged over its
// declared base and converted, all or nothing.

#include "common/log.hpp"
#include "config/json/qos_path.hpp"
#include "config/json/qos_provider.hpp"

namespace zorvane::config::json {

namespace qos = infrastructure::qos;

namespace {

constexpr std::string_view kResolutionTarget = "zorvane::config::json::qos_resolution";

// The library is found by its key and the domain by a linear scan of that library's list, so the
// first of two domains with the same name wins. The pointer leads into the document and is null
// when either name is unknown.
const types::Domain* find_domain(const types::QosDocument& document, std::string_view library,
                                 std::string_view domain) {
  const auto found = document.domain_libraries.find(std::string(library));
  if (found == document.domain_libraries.end()) return nullptr;
  for (const types::Domain& candidate : found->second.domains) {
    if (candidate.name == domain) return &candidate;
  }
  return nullptr;
}

// Exact comparison, first match wins: a later entry with the same name can never be reached. The
// pointer leads into the list, so it holds only while the list is neither changed nor freed.
template <class Named>
const Named* first_named(const std::vector<Named>& list, std::string_view name) {
  for (const Named& entry : list) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

}  // namespace

// No record: every policy at its default. A base_name is a full QoS path; one that finds
// nothing is passed over, with a warning, and the declared policies stand alone.
template <class Record, class Getter>
Record QosProvider::declared_qos(const std::optional<Record>& record, Getter getter) const {
  if (!record) return Record{};
  if (!record->base_name) return *record;
  // The getter is a member pointer, so this one template serves topics, endpoints, groups and
  // participants, each with the lookup for its own kind of QoS.
  auto base = (this->*getter)(*record->base_name);
  if (!base) {
    ZORVANE_LOG_WARN(kResolutionTarget, "The declared base QoS '{}' names no {}",
                     *record->base_name, Record::type_name());
    return *record;
  }
  // The declaration is the derived side and the record looked up is the base. Swapped, the base's
  // policies would win over those the declaration gives itself.
  return Record::merge_with_base(*record, *base);
}

// Three names are followed in turn: the domain, the topic within it, and the topic's
// register_type_ref among the register_types of that same domain. A type registered only in
// another domain is therefore not found. The type_ref is copied as it stands, without being looked
// up here.
std::optional<ResolvedTopic> QosProvider::resolve_topic(std::string_view domain_library,
                                                        std::string_view domain,
                                                        std::string_view topic) const {
  const types::Domain* found = find_domain(document_, domain_library, domain);
  if (found == nullptr) return std::nullopt;
  const types::TopicDecl* decl = first_named(found->topics, topic);
  if (decl == nullptr) return std::nullopt;
  const types::RegisterType* type = first_named(found->register_types, decl->register_type_ref);
  if (type == nullptr) return std::nullopt;
  // declared_qos returns a record by value, so whatever the conversion moves out of it, document_
  // keeps its own.
  return ResolvedTopic{
      decl->name, type->name, type->type_ref,
      qos::TopicQos::from_config(declared_qos(decl->topic_qos, &QosProvider::get_topic_qos))};
}

// A topic_ref is a bare name, so the participant is passed along to say which domain it belongs
// to. With domain_ref "Lib::Dom" and topic_ref "T", the topic sought is T in domain Dom of library
// Lib.
std::optional<ResolvedWriter> QosProvider::resolve_datawriter_decl(
    const types::DataWriterDecl& writer, const types::ParticipantDecl& participant) const {
  const auto domain = split_scoped_pair(participant.domain_ref);
  if (!domain) return std::nullopt;
  auto topic = resolve_topic(domain->first, domain->second, writer.topic_ref);
  if (!topic) return std::nullopt;
  return ResolvedWriter{writer.name, std::move(*topic),
                        qos::DataWriterQos::from_config(
                            declared_qos(writer.datawriter_qos, &QosProvider::get_datawriter_qos))};
}

// The same path as for a writer, with the reader's own QoS lookup and conversion.
std::optional<ResolvedReader> QosProvider::resolve_datareader_decl(
    const types::DataReaderDecl& reader, const types::ParticipantDecl& participant) const {
  const auto domain = split_scoped_pair(participant.domain_ref);
  if (!domain) return std::nullopt;
  auto topic = resolve_topic(domain->first, domain->second, reader.topic_ref);
  if (!topic) return std::nullopt;
  return ResolvedReader{reader.name, std::move(*topic),
                        qos::DataReaderQos::from_config(
                            declared_qos(reader.datareader_qos, &QosProvider::get_datareader_qos))};
}

// One writer that fails to resolve fails the whole publisher, and those already resolved are
// dropped with it. A publisher without writers succeeds with an empty list.
std::optional<ResolvedPublisher> QosProvider::resolve_publisher_decl(
    const types::PublisherDecl& publisher, const types::ParticipantDecl& participant) const {
  ResolvedPublisher out{publisher.name,
                        qos::PublisherQos::from_config(
                            declared_qos(publisher.publisher_qos, &QosProvider::get_publisher_qos)),
                        {}};
  for (const types::DataWriterDecl& writer : publisher.data_writers) {
    auto resolved = resolve_datawriter_decl(writer, participant);
    if (!resolved) return std::nullopt;
    out.writers.push_back(std::move(*resolved));
  }
  return out;
}

// Follows the publisher's rule: the first reader that fails ends the subscriber.
std::optional<ResolvedSubscriber> QosProvider::resolve_subscriber_decl(
    const types::SubscriberDecl& subscriber, const types::ParticipantDecl& participant) const {
  ResolvedSubscriber out{subscriber.name,
                         qos::SubscriberQos::from_config(declared_qos(
                             subscriber.subscriber_qos, &QosProvider::get_subscriber_qos)),
                         {}};
  for (const types::DataReaderDecl& reader : subscriber.data_readers) {
    auto resolved = resolve_datareader_decl(reader, participant);
    if (!resolved) return std::nullopt;
    out.readers.push_back(std::move(*resolved));
  }
  return out;
}

std::optional<ResolvedParticipant> QosProvider::resolve_participant(std::string_view path) const {
  const types::ParticipantDecl* participant = find_participant(path);
  if (participant == nullptr) return std::nullopt;
  const auto domain_ref = split_scoped_pair(participant->domain_ref);
  if (!domain_ref) return std::nullopt;
  // Each endpoint looks this domain up again through resolve_topic. The lookup here gives the id,
  // and makes a dangling domain_ref fail even for a participant that declares no endpoints.
  const types::Domain* domain = find_domain(document_, domain_ref->first, domain_ref->second);
  if (domain == nullptr) return std::nullopt;
  ResolvedParticipant out;
  // A declared 7 stays 7 and an absent id becomes 0, so from here on an absent id and a declared 0
  // look the same.
  out.domain_id = domain->domain_id.value_or(0);
  out.qos = qos::DomainParticipantQos::from_config(
      declared_qos(participant->domain_participant_qos, &QosProvider::get_participant_qos));
  for (const types::PublisherDecl& publisher : participant->publishers) {
    auto resolved = resolve_publisher_decl(publisher, *participant);
    // Returning here discards everything gathered in out, so a caller never receives a partly
    // built participant. The empty result does not say which reference failed.
    if (!resolved) return std::nullopt;
    out.publishers.push_back(std::move(*resolved));
  }
  for (const types::SubscriberDecl& subscriber : participant->subscribers) {
    auto resolved = resolve_subscriber_decl(subscriber, *participant);
    if (!resolved) return std::nullopt;
    out.subscribers.push_back(std::move(*resolved));
  }
  return out;
}

}  // namespace zorvane::config::json
