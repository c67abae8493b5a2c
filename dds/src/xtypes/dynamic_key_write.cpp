// Writing the key bytes of dynamic samples.
#include "xtypes/dynamic_key.hpp"
#include "xtypes/dynamic_member_write_internal.hpp"
#include "xtypes/dynamic_serialization_internal.hpp"

namespace zorvane::xtypes {
namespace {

constexpr std::size_t kKeyCapacity = 64;

// The value encoder with every structure replaced by its flattened key form.
class KeyEncoder final : public DynamicEncoder<Xcdr2Writer> {
 public:
  using DynamicEncoder::DynamicEncoder;

  TextResult<void> structure(const DynamicData& sample, std::size_t depth) override {
    const DynamicType& type = *sample.dynamic_type();
    const StructDescriptor* descriptor = type.struct_descriptor();
    if (descriptor == nullptr) return tl::unexpected(std::string("Expected struct type"));
    const auto& keys = type.key_members();
    if (keys.empty()) return write_final_members_xcdr2(*this, sample, descriptor->members, depth);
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
  KeyEncoder e(w);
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
  KeyEncoder e(w);
  auto r = e.key_members(sample, keys, 0);
  out = std::move(w).into_bytes();
  return r;
}

}  // namespace zorvane::xtypes
