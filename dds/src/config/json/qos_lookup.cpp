// The provider's lookups: QoS paths, base_name chains and the default profile.

#include <vector>

#include "config/json/qos_path.hpp"
#include "config/json/qos_provider.hpp"

namespace zorvane::config::json {

namespace {

using types::QosLibrary;
using types::QosProfile;

// Where each kind's member sits in a library and in a profile.
template <class Named>
struct KindOf;
// Ties a Named type to the two member pointers for its kind, so the templates below are written
// once and reach the right field with .*; a kind without a line here does not compile in them.
#define ZORVANE_QOS_KIND(Named, field)                   \
  template <>                                            \
  struct KindOf<types::Named> {                          \
    static constexpr auto kLibrary = &QosLibrary::field; \
    static constexpr auto kProfile = &QosProfile::field; \
  };
ZORVANE_QOS_KIND(DomainParticipantQosNamed, domain_participant_qos)
ZORVANE_QOS_KIND(TopicQosNamed, topic_qos)
ZORVANE_QOS_KIND(PublisherQosNamed, publisher_qos)
ZORVANE_QOS_KIND(SubscriberQosNamed, subscriber_qos)
ZORVANE_QOS_KIND(DataWriterQosNamed, datawriter_qos)
ZORVANE_QOS_KIND(DataReaderQosNamed, datareader_qos)
#undef ZORVANE_QOS_KIND

template <class Named>
using Record = typename types::SingleOrSeq<Named>::Record;

// A one-record member gives its record, a list its first entry.
template <class Named>
const Record<Named>* first_of(const types::SingleOrSeq<Named>& member) {
  if (const auto* single = member.single()) return single;
  // An empty list counts as no record, so the search in first_anywhere goes on past it.
  if (const auto* list = member.list(); list && !list->empty()) return &list->front().qos;
  return nullptr;
}

// Goes through the libraries in map order and looks at a library's own member before its profiles.
// The record is copied out as stored.
template <class Named>
std::optional<Record<Named>> first_anywhere(const types::QosDocument& document) {
  for (const auto& [key, library] : document.libraries) {
    if (const auto* found = first_of(library.*KindOf<Named>::kLibrary)) return *found;
    for (const QosProfile& profile : library.qos_profiles) {
      if (const auto* found = first_of(profile.*KindOf<Named>::kProfile)) return *found;
    }
  }
  return std::nullopt;
}

// Finds one record, then calls itself on the path of its base, so a base is complete before
// anything is merged over it. For A based on B based on C the result is A merged with (B merged
// with C). bases_followed counts the links already taken, 0 for the path the caller asked for.
template <class Named>
std::optional<Record<Named>> lookup(const types::QosDocument& document, std::string_view text,
                                    std::size_t bases_followed) {
  const auto path = QosPath::parse(text);
  if (!path) return std::nullopt;
  const auto library = document.libraries.find(path->library);
  if (library == document.libraries.end()) return std::nullopt;
  const QosLibrary& lib = library->second;

  const types::SingleOrSeq<Named>* member = &(lib.*KindOf<Named>::kLibrary);
  if (path->profile) {
    // Cleared so that an unknown profile ends in no answer instead of falling back to the
    // library's own member.
    member = nullptr;
    for (const QosProfile& profile : lib.qos_profiles) {
      // Among profiles of the same name the first in document order wins; the QoS name search
      // below works the same way.
      if (profile.name == *path->profile) {
        member = &(profile.*KindOf<Named>::kProfile);
        break;
      }
    }
    if (member == nullptr) return std::nullopt;
  }

  const Record<Named>* selected = nullptr;
  if (path->qos_name) {
    const auto* list = member->list();
    // A single record carries no name to match, so a path with a QoS name can be met by a list
    // alone.
    if (list == nullptr) return std::nullopt;
    for (const Named& entry : *list) {
      if (entry.name == *path->qos_name) {
        selected = &entry.qos;
        break;
      }
    }
  } else {
    selected = first_of(*member);
  }
  if (selected == nullptr) return std::nullopt;
  // Tested before the chain limit, so a record reached after 64 links is still accepted when it
  // has no base of its own; a 65th link is refused.
  if (!selected->base_name) return *selected;

  // A chain that loops never ends by itself: its length bounds it.
  if (bases_followed == kMaxBaseChain) return std::nullopt;
  // These views point into the document's own strings, which stay put because the document is
  // const throughout the lookup.
  std::vector<std::string_view> profile_names;
  profile_names.reserve(lib.qos_profiles.size());
  for (const QosProfile& profile : lib.qos_profiles) profile_names.push_back(profile.name);
  // The map key is passed as the library name, not the library's name field, because the resulting
  // path is looked up by key again.
  const auto base_path = QosPath::resolve_base_name(*selected->base_name, library->first,
                                                    path->profile, profile_names);
  if (!base_path) return std::nullopt;
  auto base = lookup<Named>(document, base_path->text(), bases_followed + 1);
  // A missing base anywhere in the chain fails the whole lookup, so a caller never gets a partly
  // merged record.
  if (!base) return std::nullopt;
  return Record<Named>::merge_with_base(*selected, *base);
}

template <class Named>
std::optional<Record<Named>> get(const types::QosDocument& document, std::string_view path) {
  // Must be caught before lookup, where the empty path would parse as a library with an empty
  // name.
  if (path.empty()) return first_anywhere<Named>(document);
  return lookup<Named>(document, path, 0);
}

}  // namespace

std::optional<std::string> QosProvider::default_profile_path() const {
  for (const auto& [key, library] : document_.libraries) {
    for (const QosProfile& profile : library.qos_profiles) {
      // Built from the map key so that the getters can find the profile again by this path.
      if (profile.is_default()) return key + "::" + profile.name;
    }
  }
  return std::nullopt;
}

// This getter and the five after it differ in the Named type alone, which selects the member
// through KindOf and fixes the record type returned.
std::optional<types::DomainParticipantQos> QosProvider::get_participant_qos(
    std::string_view path) const {
  return get<types::DomainParticipantQosNamed>(document_, path);
}
std::optional<types::TopicQos> QosProvider::get_topic_qos(std::string_view path) const {
  return get<types::TopicQosNamed>(document_, path);
}
std::optional<types::PublisherQos> QosProvider::get_publisher_qos(std::string_view path) const {
  return get<types::PublisherQosNamed>(document_, path);
}
std::optional<types::SubscriberQos> QosProvider::get_subscriber_qos(std::string_view path) const {
  return get<types::SubscriberQosNamed>(document_, path);
}
std::optional<types::DataWriterQos> QosProvider::get_datawriter_qos(std::string_view path) const {
  return get<types::DataWriterQosNamed>(document_, path);
}
std::optional<types::DataReaderQos> QosProvider::get_datareader_qos(std::string_view path) const {
  return get<types::DataReaderQosNamed>(document_, path);
}

}  // namespace zorvane::config::json
