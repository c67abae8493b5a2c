/*
 * Converts shape samples to and from classic CDR and describes the same struct as type objects for
 * discovery. One member table feeds both the complete and the minimal type object, each of which
 * is serialized and hashed into its identifier, then added to the factory under the shared type
 * name. The sample path does not use that table: serialize, deserialize, the size calculation and
 * the key each spell out the layout themselves. A change to a member's order, type or bound
 * therefore has to be made in all of these places together.
 */
#include "fastdds_shape_type.hpp"

#include <cstring>
#include <exception>
#include <mutex>

#include <fastcdr/Cdr.h>
#include <fastcdr/FastBuffer.h>
#include <fastrtps/types/TypeIdentifier.h>
#include <fastrtps/types/TypeObject.h>
#include <fastrtps/types/TypeObjectFactory.h>
#include <fastrtps/types/TypesBase.h>
#include <fastrtps/utils/md5.h>

namespace fastdds_shape {

namespace frtps = eprosima::fastrtps::rtps;
namespace ftypes = eprosima::fastrtps::types;
namespace fcdr = eprosima::fastcdr;

namespace {

// The type support's name, the name inside the complete object and the factory entry all come from
// here; they must agree because the factory is looked up by this name.
constexpr const char* kTypeName = "ShapeType";

// Encapsulation, the color (length, up to 128 characters and the terminator), padding, three
// longs and the payload sequence.
constexpr std::uint32_t kMaxSize =
    4 + 4 + ShapeTypeSupport::kMaxColor + 1 + 3 + 12 + 4 + ShapeTypeSupport::kMaxPayload;

// Counts the encapsulation header, the color with its length and terminator, then the fixed and
// variable rest. It must match what serialize writes; at both limits it gives 140 + 12 + 4 + 4096
// = 4252, which equals kMaxSize.
std::uint32_t serialized_size(const Shape& shape) {
  std::uint32_t size = 4 + 4 + static_cast<std::uint32_t>(shape.color.size()) + 1;
  // The longs need 4-byte alignment after a string of arbitrary length. For "BLUE", 4 + 4 + 4 + 1
  // = 13 rounds up to 16, and an empty payload makes the total 32.
  size = (size + 3) & ~3u;
  return size + 12 + 4 + static_cast<std::uint32_t>(shape.additional_payload_size.size());
}

// The member's name hash: the first four bytes of the MD5 of its name.
ftypes::NameHash name_hash(const std::string& name) {
  ::MD5 md5;
  md5.update(name.data(), static_cast<unsigned>(name.size()));
  md5.finalize();
  ftypes::NameHash hash;
  for (int i = 0; i < 4; ++i) hash[i] = md5.digest[i];
  return hash;
}

// Holds borrowed pointers only; type is dereferenced by common_member, so it must not be null.
struct MemberDef {
  const char* name;
  const ftypes::TypeIdentifier* type;
  bool key;
};

// The members in order: the string, three longs and the byte sequence (identifiers of the
// factory, which keeps them for the process).
std::vector<MemberDef> members() {
  auto* factory = ftypes::TypeObjectFactory::get_instance();
  const auto* int32 = factory->get_type_identifier(ftypes::TKNAME_INT32);
  return {
      {"color", factory->get_string_identifier(ShapeTypeSupport::kMaxColor), true},
      {"x", int32, false},
      {"y", int32, false},
      {"shapesize", int32, false},
      {"additional_payload_size", factory->get_sequence_identifier(ftypes::TKNAME_BYTE, 0), false},
  };
}

// Builds the part that the complete and minimal members have in common. The flags are serialized
// with the object and so enter its hash: changing one changes the type's identifier.
ftypes::CommonStructMember common_member(std::uint32_t id, const MemberDef& def) {
  ftypes::CommonStructMember common;
  common.member_id(id);
  common.member_flags().TRY_CONSTRUCT1(false);
  common.member_flags().TRY_CONSTRUCT2(false);
  common.member_flags().IS_EXTERNAL(false);
  common.member_flags().IS_OPTIONAL(false);
  common.member_flags().IS_MUST_UNDERSTAND(false);
  common.member_flags().IS_KEY(def.key);
  common.member_flags().IS_DEFAULT(false);
  common.member_type_id(*def.type);
  return common;
}

void set_appendable(ftypes::StructTypeFlag& flags) {
  flags.IS_FINAL(false);
  flags.IS_APPENDABLE(true);
  flags.IS_MUTABLE(false);
  flags.IS_NESTED(false);
  flags.IS_AUTOID_HASH(false);
}

ftypes::TypeObject complete_object() {
  ftypes::TypeObject object;
  object._d(ftypes::EK_COMPLETE);
  object.complete()._d(ftypes::TK_STRUCTURE);
  auto& type = object.complete().struct_type();
  set_appendable(type.struct_flags());
  type.header().detail().type_name(kTypeName);
  // Ids follow the table's order, from 0 for color to 4 for additional_payload_size, so reordering
  // members() renumbers them.
  std::uint32_t id = 0;
  for (const auto& def : members()) {
    ftypes::CompleteStructMember member;
    member.common(common_member(id++, def));
    member.detail().name(def.name);
    type.member_seq().push_back(member);
  }
  return object;
}

ftypes::TypeObject minimal_object() {
  ftypes::TypeObject object;
  object._d(ftypes::EK_MINIMAL);
  object.minimal()._d(ftypes::TK_STRUCTURE);
  auto& type = object.minimal().struct_type();
  set_appendable(type.struct_flags());
  std::uint32_t id = 0;
  for (const auto& def : members()) {
    ftypes::MinimalStructMember member;
    member.common(common_member(id++, def));
    // The minimal form carries the 4-byte hash where the complete form carries the name itself.
    member.detail().name_hash(name_hash(def.name));
    type.member_seq().push_back(member);
  }
  return object;
}

// The identifier the product gives a type object: the first 14 bytes of the MD5 of the object in
// classic CDR, little endian.
ftypes::TypeIdentifier identifier_of(const ftypes::TypeObject& object) {
  // The 4 extra bytes are only spare room: no encapsulation header is written, and the hash covers
  // just the length the serializer reports.
  std::vector<char> bytes(ftypes::TypeObject::getCdrSerializedSize(object) + 4);
  fcdr::FastBuffer buffer(bytes.data(), bytes.size());
  fcdr::Cdr cdr(buffer, fcdr::Cdr::LITTLE_ENDIANNESS, fcdr::Cdr::DDS_CDR);
  object.serialize(cdr);
  ::MD5 md5;
  md5.update(bytes.data(), static_cast<unsigned>(cdr.getSerializedDataLength()));
  md5.finalize();
  ftypes::TypeIdentifier identifier;
  // The identifier takes the object's own discriminator, complete or minimal, so that the hash is
  // stored under the matching kind.
  identifier._d(object._d());
  for (int i = 0; i < 14; ++i) identifier.equivalence_hash()[i] = md5.digest[i];
  return identifier;
}

}  // namespace

void register_shape_type_objects() {
  static std::once_flag once;
  // Constructing several type supports, even from different threads, registers the objects once;
  // later callers wait until a running registration has finished.
  std::call_once(once, [] {
    auto* factory = ftypes::TypeObjectFactory::get_instance();
    for (const auto& object : {complete_object(), minimal_object()}) {
      const ftypes::TypeIdentifier identifier = identifier_of(object);
      factory->add_type_object(kTypeName, &identifier, &object);
    }
  });
}

ShapeTypeSupport::ShapeTypeSupport(bool type_objects) {
  setName(kTypeName);
  m_typeSize = kMaxSize;
  // Marks the type as keyed, in step with the key flag on color in members() and with getKey.
  m_isGetKeyDefined = true;
  // The product fills both from its factory by the type's name; without them nothing is sent.
  auto_fill_type_object(type_objects);
  auto_fill_type_information(type_objects);
  if (type_objects) register_shape_type_objects();
}

bool ShapeTypeSupport::serialize(void* data, frtps::SerializedPayload_t* payload) {
  const auto* shape = static_cast<const Shape*>(data);
  // Limits are checked before anything is written, so an oversized sample leaves the payload
  // untouched.
  if (shape->color.size() > kMaxColor || shape->additional_payload_size.size() > kMaxPayload) {
    return false;
  }
  // The buffer wraps the payload's own memory and is bounded by max_size; running out of room
  // throws, which the catch below turns into false.
  fcdr::FastBuffer buffer(reinterpret_cast<char*>(payload->data), payload->max_size);
  fcdr::Cdr cdr(buffer, fcdr::Cdr::LITTLE_ENDIANNESS, fcdr::Cdr::DDS_CDR);
  payload->encapsulation = CDR_LE;
  try {
    cdr.serialize_encapsulation();
    cdr << shape->color << shape->x << shape->y << shape->shapesize
        << shape->additional_payload_size;
  } catch (const std::exception&) {
    return false;
  }
  // Set only on success, and it includes the 4 bytes of the encapsulation header.
  payload->length = static_cast<std::uint32_t>(cdr.getSerializedDataLength());
  return true;
}

bool ShapeTypeSupport::deserialize(frtps::SerializedPayload_t* payload, void* data) {
  auto* shape = static_cast<Shape*>(data);
  fcdr::FastBuffer buffer(reinterpret_cast<char*>(payload->data), payload->length);
  fcdr::Cdr cdr(buffer, fcdr::Cdr::DEFAULT_ENDIAN, fcdr::Cdr::DDS_CDR);
  try {
    // Must come first: it takes the byte order from the header, so samples from big-endian writers
    // are read correctly too.
    cdr.read_encapsulation();
    cdr >> shape->color >> shape->x >> shape->y >> shape->shapesize >>
        shape->additional_payload_size;
  } catch (const std::exception&) {
    return false;
  }
  // A color over the bound is refused only after decoding, so on false the shape may already hold
  // some or all of the new values.
  return shape->color.size() <= kMaxColor;
}

std::function<std::uint32_t()> ShapeTypeSupport::getSerializedSizeProvider(void* data) {
  // The size is computed now and captured by value, so the returned function does not touch data
  // again, nor does it see later changes to the sample.
  const auto size = serialized_size(*static_cast<const Shape*>(data));
  return [size]() { return size; };
}

void* ShapeTypeSupport::createData() { return new Shape(); }
// The cast back to Shape is required for the destructor to run and free the string and vector;
// data must come from createData.
void ShapeTypeSupport::deleteData(void* data) { delete static_cast<Shape*>(data); }

// The key in big-endian CDR (the color's length, its characters and the terminator); it can be
// longer than 16 bytes, so the hash is always its MD5.
bool ShapeTypeSupport::getKey(void* data, frtps::InstanceHandle_t* handle, bool) {
  const auto& color = static_cast<const Shape*>(data)->color;
  if (color.size() > kMaxColor) return false;
  // Zero filling already supplies the terminator, which the copy below leaves in place.
  std::vector<unsigned char> key(4 + color.size() + 1, 0);
  const auto length = static_cast<std::uint32_t>(color.size() + 1);
  // Writes the length most significant byte first, whatever the host's order: "BLUE" has length 5,
  // giving 0, 0, 0, 5, then four characters and the terminator, 9 bytes in all.
  for (int i = 0; i < 4; ++i) key[i] = static_cast<unsigned char>(length >> (24 - 8 * i));
  std::memcpy(key.data() + 4, color.data(), color.size());
  ::MD5 md5;
  md5.update(key.data(), static_cast<unsigned>(key.size()));
  md5.finalize();
  for (int i = 0; i < 16; ++i) handle->value[i] = md5.digest[i];
  return true;
}

}  // namespace fastdds_shape
