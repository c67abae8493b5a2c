/*
 * Turns JSON text into a QosDocument, trying the text first as a root and then, if that fails and
 * no top-level "libraries" key is found, as a single library. Libraries and profiles share one
 * nine-member layout that differs only in its third member, and both go through read_record_into.
 * The root uses a record shape whose map members are read by read_keyed, which calls the library
 * reader for each key.
 */
#include "config/types/qos_document.hpp"

#include <array>
#include <utility>

#include "config/types/read.hpp"

namespace zorvane::config::types {

namespace {

// A map of keys to records; a repeated key keeps its last value.
template <class Record>
ReadResult<std::map<std::string, Record>> read_keyed(ValueSource& source) {
  auto head = source.next();
  if (!head) return tl::unexpected(std::move(head.error()));
  if (head->kind != ValueKind::Object) return invalid_type(*head, "a map");
  std::map<std::string, Record> out;
  while (true) {
    auto key = source.next_key();
    if (!key) return tl::unexpected(std::move(key.error()));
    // An empty key marks the end of the map; a failed read was already returned above.
    if (!*key) return out;
    // The key is copied before the record is read, because that read moves the source on through
    // keys of its own.
    std::string name(**key);
    auto record = deserialize<Record>(source);
    if (!record) return tl::unexpected(std::move(record.error()));
    // insert_or_assign replaces an earlier record, where emplace would keep the first. The earlier
    // one was still read in full, so an error in it refuses the document even if a later one would
    // replace it.
    out.insert_or_assign(std::move(name), std::move(*record));
  }
}

ReadResult<std::vector<QosProfile>> read_profiles(ValueSource& source) {
  auto head = source.peek();
  if (!head) return tl::unexpected(std::move(head.error()));
  // read_list refuses null, so it is handled here. The null has to be consumed, or the enclosing
  // record would meet it where it expects its next key.
  if ((*head)->kind == ValueKind::Null) {
    (void)source.next();
    return std::vector<QosProfile>();
  }
  return read_list<QosProfile>(source);
}

// The six members, the same in a library and a profile.
template <class R>
constexpr auto entity_members() {
  return std::array{
      member<&R::domain_participant_qos>("domain_participant_qos", Absence::Optional).reader,
      member<&R::topic_qos>("topic_qos", Absence::Optional).reader,
      member<&R::publisher_qos>("publisher_qos", Absence::Optional).reader,
      member<&R::subscriber_qos>("subscriber_qos", Absence::Optional).reader,
      member<&R::datawriter_qos>("datawriter_qos", Absence::Optional).reader,
      member<&R::datareader_qos>("datareader_qos", Absence::Optional).reader};
}

template <class R, class Third>
constexpr auto nine_members(Third third) {
  const auto entity = entity_members<R>();
  // This order is the array form's contract: name at 0, base_name at 1, the third member at 2 and
  // the entity members at 3 to 8. Moving an entry changes what existing array documents mean.
  return std::array{member<&R::name>("name", Absence::Required).reader,
                    member<&R::base_name>("base_name", Absence::Optional).reader,
                    third.reader,
                    entity[0],
                    entity[1],
                    entity[2],
                    entity[3],
                    entity[4],
                    entity[5]};
}

// The members must have been built for R, since each reader casts the untyped record pointer back
// to that type.
template <class R, std::size_t N>
ReadResult<R> read_members(ValueSource& source, std::string_view name,
                           const std::array<MemberReader, N>& members) {
  R record{};
  if (auto read = read_record_into(source, name, members, &record); !read) {
    return tl::unexpected(std::move(read.error()));
  }
  return record;
}

bool has_top_level_libraries(std::string_view text) {
  JsonTextSource source(text);
  auto head = source.next();
  if (!head || head->kind != ValueKind::Object) return false;
  while (true) {
    auto key = source.next_key();
    if (!key || !*key) return false;
    if (**key == "libraries") return true;
    // Skipping the value whole keeps the search at the top level: a "libraries" key nested inside
    // another member does not count.
    if (!source.skip()) return false;
  }
}

}  // namespace

template <>
ReadResult<QosProfile> deserialize<QosProfile>(ValueSource& source) {
  using R = QosProfile;
  static constexpr auto kMembers =
      nine_members<R>(member<&R::is_default_profile>("is_default_profile", Absence::Optional));
  return read_members<R>(source, "QosProfile", kMembers);
}

template <>
ReadResult<QosLibrary> deserialize<QosLibrary>(ValueSource& source) {
  using R = QosLibrary;
  static constexpr auto kMembers =
      nine_members<R>(member<&R::qos_profiles, &read_profiles>("qos_profiles", Absence::Optional));
  return read_members<R>(source, "QosLibrary", kMembers);
}

template <>
ReadResult<QosDocument> deserialize<QosDocument>(ValueSource& source) {
  using R = QosDocument;
  // The two members without an absence rule are Defaulted: left out they stay empty maps, but null
  // is refused by read_keyed.
  static constexpr auto kShape = shape<R>(
      "QosProvider", member<&R::libraries, &read_keyed<QosLibrary>>("libraries", Absence::Required),
      member<&R::domain_libraries, &read_keyed<DomainLibrary>>("domain_libraries"),
      member<&R::participant_libraries, &read_keyed<ParticipantLibrary>>("participant_libraries"));
  return read_record(source, kShape);
}

tl::expected<QosDocument, DocumentRefusal> read_qos_document(std::string_view json) {
  auto root = read_json_text<QosDocument>(json);
  if (root) return std::move(*root);
  // Given {"name": "a", "libraries": 5}, the root read fails on the 5. A library read would skip
  // "libraries" as an unknown key and succeed with an empty library "a", so it is not tried.
  if (has_top_level_libraries(json)) {
    return tl::unexpected(DocumentRefusal{std::move(root.error()), std::nullopt});
  }
  auto library = read_json_text<QosLibrary>(json);
  if (!library) {
    return tl::unexpected(DocumentRefusal{std::move(root.error()), std::move(library.error())});
  }
  QosDocument single;
  // Copied rather than moved out, because the stored library keeps its own name beside the key.
  std::string name = library->name;
  single.libraries.emplace(std::move(name), std::move(*library));
  return single;
}

}  // namespace zorvane::config::types
