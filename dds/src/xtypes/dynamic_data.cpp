#include "xtypes/dynamic_data.hpp"

#include "xtypes/dynamic_type.hpp"
#include "xtypes/dynamic_value_fit.hpp"

namespace zorvane::xtypes {

using dcps::infrastructure::DdsError;

DynamicData::DynamicData(std::shared_ptr<const DynamicType> type) : type_(std::move(type)) {}

const DynamicValue* DynamicData::get_value(std::string_view name) const {
  auto it = values_.find(name);
  return it == values_.end() ? nullptr : &it->second;
}

tl::expected<void, SetValueError> DynamicData::set_value(std::string_view name,
                                                         DynamicValue value) {
  const StructDescriptor* descriptor = type_->struct_descriptor();
  if (descriptor == nullptr) {
    values_.insert_or_assign(SharedName(std::string(name)), std::move(value));
    return {};
  }
  const MemberDescriptor* member = descriptor->find_member_by_name(name);
  if (member == nullptr) {
    return tl::unexpected(SetValueError(DynamicError::field_not_found(std::string(name))));
  }
  if (member->is_optional && value.kind() == DynamicValueKind::Optional) {
    if (value.optional_value() == nullptr) {
      if (auto it = values_.find(name); it != values_.end()) values_.erase(it);
      return {};
    }
    DynamicValue inner = std::move(***value.get_if<DynamicValueKind::Optional>());
    value = std::move(inner);
  }
  auto fitted = fit_value(member->member_type, std::move(value));
  if (!fitted) return tl::unexpected(SetValueError(DdsError(DdsError::Kind::BadParameter)));
  values_.insert_or_assign(member->name, std::move(*fitted));
  return {};
}

void DynamicData::insert_value(SharedName name, DynamicValue value) {
  values_.insert_or_assign(std::move(name), std::move(value));
}

bool operator==(const DynamicData& a, const DynamicData& b) {
  return a.type_ == b.type_ && a.values_ == b.values_;
}

}  // namespace zorvane::xtypes
