// Topics whose type the C program describes: by field descriptors, by a type-information
// builder or by a type object. Both give the raw type support a complete type object (and keyed
// types a dynamic type for their keys) and, where every field is one a descriptor names,
// descriptors for filters and ordering.

#include <iterator>

#include "dcps/topic/zorvane_data.hpp"
#include "entry.hpp"
#include "topic_creation.hpp"
#include "type_info_cell.hpp"
#include "type_object.hpp"

using namespace zorvane::ffi;
using zorvane::dcps::topic::FieldDescriptor;
using zorvane::serialize::cdr::ExtensibilityKind;
using zorvane::xtypes::CompleteStructType;
using zorvane::xtypes::CompleteTypeObject;
using zorvane::xtypes::MemberFlag;
using zorvane::xtypes::TypeIdentifier;

namespace {

// The member type of a descriptor code (0 string, 1 int32, ... 9 boolean); none above 9.
std::optional<TypeIdentifier> member_type_of(std::uint32_t code) {
  using Kind = TypeIdentifier::Kind;
  // The index is the code, so the order of the entries is the contract with C callers: code 2
  // gives Uint32, code 9 Boolean. An entry put in the middle would renumber those after it.
  static constexpr Kind kKinds[] = {Kind::String8, Kind::Int32,  Kind::Uint32, Kind::Int16,
                                    Kind::Uint16,  Kind::Int64,  Kind::Uint64, Kind::Int8,
                                    Kind::Uint8,   Kind::Boolean};
  // The table has ten entries, so 10 is the first code refused; the test has to come before the
  // indexing below.
  if (code >= std::size(kKinds)) return std::nullopt;
  return TypeIdentifier(kKinds[code]);
}

// The reverse of extensibility_kind, needed because TypeInfo keeps its extensibility as a number
// while the callers hold the enumeration. Mutable takes the default branch.
std::uint8_t extensibility_code(ExtensibilityKind kind) {
  switch (kind) {
    case ExtensibilityKind::Final:
      return 0;
    case ExtensibilityKind::Appendable:
      return 1;
    default:
      return 2;
  }
}

// Whatever is neither 1 nor 2 becomes final, so a caller that wants other codes refused has to do
// so before calling.
ExtensibilityKind extensibility_kind(std::uint8_t code) {
  if (code == 1) return ExtensibilityKind::Appendable;
  if (code == 2) return ExtensibilityKind::Mutable;
  return ExtensibilityKind::Final;
}

// The raw type support of a builder: its type object, dependencies and, when it can have
// them, descriptors.
zorvane::dcps::topic::RawTypeSupport::Attributes support_of(const TypeInfo& builder) {
  // The builder is const here: its type object is made anew and its dependencies are copied, so
  // the same builder can go on to describe further topics.
  auto attributes =
      build_raw_type_support({.type_name = builder.type_name(),
                              .extensibility = extensibility_kind(builder.extensibility()),
                              .has_key = builder.has_key(),
                              .type_object = builder.build_type_object(),
                              .dependencies = builder.dependencies()});
  // One field that no descriptor can name, such as a sequence, leaves the whole type without
  // descriptors, and so does a mutable type; the attributes are then returned without them.
  if (auto descriptors = builder.field_descriptors()) {
    attach_field_descriptors(attributes, std::move(*descriptors));
  }
  return attributes;
}

}  // namespace

extern "C" {

// The type information is read as it stands during the call and is not consumed; a field added to
// it later does not reach this topic.
std::int32_t zorvane_create_topic_with_type_info(ZorvaneDomainParticipant* participant,
                                                 const char* topic_name,
                                                 const ZorvaneTypeInfo* type_info,
                                                 const ZorvaneTopicQos* qos,
                                                 ZorvaneTopic** topic_out) {
  return entry([&]() -> std::int32_t {
    if (auto code = check_required({{participant, "participant"},
                                    {topic_name, "topic_name"},
                                    {type_info, "type_info"},
                                    {topic_out, "topic_out"}})) {
      return code;
    }
    const auto topic = text_in(topic_name);
    const auto* cell = open<TypeInfoCell>(type_info);
    // Both results are dereferenced below, so text that does not convert and a handle that does
    // not open have to be turned away first.
    if (!topic || cell == nullptr) return ZorvaneBadParameter;
    return create_topic_with_type_support(participant, *topic, support_of(cell->value), qos,
                                          topic_out);
  });
}

// The three arrays run in parallel, entry i of each describing field i. With types {0, 1} and keys
// {1, 0} the type gets a string key and an int32 member that is no key.
std::int32_t zorvane_create_topic_with_field_descriptors(
    ZorvaneDomainParticipant* participant, const char* topic_name, const char* dds_type_name,
    std::int32_t extensibility, const ZorvaneTopicQos* qos, const char* const* field_names,
    const std::uint32_t* field_types, const std::uint8_t* field_is_key, std::size_t field_count,
    ZorvaneTopic** topic_out) {
  return entry([&]() -> std::int32_t {
    if (auto code = check_required({{participant, "participant"},
                                    {topic_name, "topic_name"},
                                    {dds_type_name, "dds_type_name"},
                                    {topic_out, "topic_out"}})) {
      return code;
    }
    // The arrays are required only when there is something to read from them: a caller with a
    // count of 0 may pass NULL for all three.
    if (field_count != 0) {
      if (auto code = check_required({{field_names, "field_names"},
                                      {field_types, "field_types"},
                                      {field_is_key, "field_is_key"}})) {
        return code;
      }
    }
    const auto topic = text_in(topic_name);
    const auto type_name = text_in(dds_type_name);
    const auto kind = extensibility_of(extensibility);
    if (!topic || !type_name || !kind) return ZorvaneBadParameter;
    // Without fields there is nothing to build a type object from, so the attributes are filled in
    // directly: a keyless type known by its name and extensibility.
    if (field_count == 0) {
      return create_topic_with_type_support(
          participant, *topic,
          {.type_name = std::string(*type_name), .has_key = false, .extensibility = *kind}, qos,
          topic_out);
    }
    // A local builder, used only to get the type object. The code is taken from *kind, not from
    // the argument, so the default of -1 arrives here as 1.
    TypeInfo type(std::string(*type_name), TypeInfo::Kind::Struct, extensibility_code(*kind), 0);
    std::vector<FieldDescriptor> descriptors;
    descriptors.reserve(field_count);
    for (std::size_t i = 0; i < field_count; ++i) {
      // Leaving in the middle of the loop has nothing to undo: the builder and the descriptors are
      // locals, and the topic is created only after the last field has passed.
      if (field_names[i] == nullptr) return ZorvaneBadParameter;
      const auto name = text_in(field_names[i]);
      auto member_type = member_type_of(field_types[i]);
      if (!name || !member_type) return ZorvaneBadParameter;
      // Any non-zero byte marks a key and nothing else.
      const bool is_key = field_is_key[i] != 0;
      type.add_field(*name, std::move(*member_type), is_key ? kFieldKey : 0);
      // Pushed in step with add_field, so descriptor i and member i describe the same field.
      descriptors.push_back(
          {.name = std::string(*name), .type_code = field_types[i], .is_key = is_key});
    }
    // No dependencies are given, since the loop admits only primitive and string members, which
    // refer to no other type object.
    auto attributes = build_raw_type_support({.type_name = type.type_name(),
                                              .extensibility = *kind,
                                              .has_key = type.has_key(),
                                              .type_object = type.build_type_object()});
    attach_field_descriptors(attributes, std::move(descriptors));
    return create_topic_with_type_support(participant, *topic, std::move(attributes), qos,
                                          topic_out);
  });
}

// The topic's type is registered under the type_name argument; the name inside the type object is
// not consulted.
std::int32_t zorvane_create_topic_with_type_object(ZorvaneDomainParticipant* participant,
                                                   const char* topic_name, const char* type_name,
                                                   const ZorvaneTypeObject* type_obj,
                                                   const ZorvaneTopicQos* qos, ZorvaneTopic** out) {
  return entry([&]() -> std::int32_t {
    if (auto code = check_required({{participant, "participant"},
                                    {topic_name, "topic_name"},
                                    {type_name, "type_name"},
                                    {type_obj, "type_obj"},
                                    {out, "out"}})) {
      return code;
    }
    const auto topic = text_in(topic_name);
    const auto name = text_in(type_name);
    const auto* cell = open<TypeObjectCell>(type_obj);
    if (!topic || !name || cell == nullptr) return ZorvaneBadParameter;
    // Two nested variants are opened in turn: the object has to be a complete one, and the
    // complete one a structure. Failing either gives the wrong-kind code, distinct from the bad
    // parameter of a handle that does not open.
    const auto* complete = std::get_if<CompleteTypeObject>(&cell->value.type_object.value);
    const auto* structure = complete ? std::get_if<CompleteStructType>(complete) : nullptr;
    if (structure == nullptr) return ZorvaneWrongTypeObjectKind;
    bool has_key = false;
    // The caller passes no key information, so it is derived from the members: one with the key
    // flag is enough to make the type keyed.
    for (const auto& member : structure->member_seq) {
      has_key = has_key || (member.common.member_flags.value & MemberFlag::kKey) != 0;
    }
    // The type object's own extensibility bits; 3 reads as final, as the dynamic type has it.
    const auto bits = static_cast<std::uint8_t>(structure->struct_flags.value & 3);
    auto attributes = build_raw_type_support({.type_name = std::string(*name),
                                              .extensibility = extensibility_kind(bits),
                                              .has_key = has_key,
                                              .type_object = cell->value.type_object});
    return create_topic_with_type_support(participant, *topic, std::move(attributes), qos, out);
  });
}

}  // extern "C"
