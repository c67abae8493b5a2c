// Writing the key bytes of dynamic samples.
#include "xtypes/dynamic_key.hpp"
#include "xtypes/dynamic_member_write_internal.hpp"
#include "xtypes/dynamic_serialization_internal.hpp"

namespace zorvane::xtypes {
namespace {

constexpr std::size_t kKeyCapacity = 64;

// The value encoder with every structure replaced by its flattened key form, in the rules of
// `W`: the key form proper is XCDR2; XCDR1 key payloads keep XCDR1's layout (8-byte alignment,
// no DHEADER, a structure without key members in its plain XCDR1 body).
template <class W>
class KeyEncoder final : public DynamicEncoder<W> {
 public:
  using DynamicEncoder<W>::DynamicEncoder;

  TextResult<void> structure(const DynamicData& sample, std::size_t depth) override {
    const DynamicType& type = *sample.dynamic_type();
    const StructDescriptor* descriptor = type.struct_descriptor();
    if (descriptor == nullptr) return tl::unexpected(std::string("Expected struct type"));
    const auto& keys = type.key_members();
    if (keys.empty()) {
      if constexpr (kIsXcdr2Writer<W>) {
        return write_final_members_xcdr2(*this, sample, descriptor->members, depth);
      } else {
        return write_struct_body_xcdr1(*this, sample, depth);
      }
    }
    return key_members(sample, keys, depth);
  }

  // The key members without presence octets or headers; an absent optional one fails.
  TextResult<void> key_members(const DynamicData& sample,
                               const std::vector<const MemberDescriptor*>& keys,
                               std::size_t depth) {
    for (const MemberDescriptor* member : keys) {
      std::optional<DynamicValue> storage;
      auto value = member_value(sample, *member, storage);
      if (!value) return tl::unexpected(std::move(value.error()));
      if (*value == nullptr) {
        return tl::unexpected("Missing key member value for '" + member->name.str() + "'");
      }
      if (auto r = write_member_value(*this, *member, **value, depth); !r) return r;
    }
    return {};
  }
};

}  // namespace

TextResult<std::vector<std::uint8_t>> serialize_key_members(const DynamicData& sample) {
  const auto& keys = sample.dynamic_type()->key_members();
  if (keys.empty()) return std::vector<std::uint8_t>();
  Xcdr2Writer w(false, ExtensibilityKind::Final, kKeyCapacity);
  KeyEncoder<Xcdr2Writer> e(w);
  if (auto r = e.key_members(sample, keys, 0); !r) return tl::unexpected(std::move(r.error()));
  return std::move(w).into_bytes();
}

TextResult<void> serialize_key_members_into(const DynamicData& sample,
                                            std::vector<std::uint8_t>& out) {
  const auto& keys = sample.dynamic_type()->key_members();
  if (keys.empty()) {
    out.clear();
    return {};
  }
  auto w = Xcdr2Writer::with_buffer(std::move(out), false, ExtensibilityKind::Final);
  KeyEncoder<Xcdr2Writer> e(w);
  auto r = e.key_members(sample, keys, 0);
  out = std::move(w).into_bytes();
  return r;
}

TextResult<std::vector<std::uint8_t>> serialize_key_payload_xcdr1(const DynamicData& sample) {
  // CDR_BE: the header 00 00 00 00, then the key with alignment from the first key byte.
  Xcdr1Writer w(0x0000, true, kKeyCapacity);
  KeyEncoder<Xcdr1Writer> e(w);
  if (auto r = e.key_members(sample, sample.dynamic_type()->key_members(), 0); !r) {
    return tl::unexpected(std::move(r.error()));
  }
  return std::move(w).into_bytes();
}

}  // namespace zorvane::xtypes
