#pragma once
// Stand-in until the registry lands.
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "dcps/infrastructure/error.hpp"
#include "xtypes/type_support.hpp"

namespace zorvane::dcps::topic {
class TypeSupportRegistry {
 public:
  infrastructure::DdsResult<void> register_type(std::shared_ptr<const xtypes::TypeSupport> support,
                                                std::string_view name) {
    return add(std::move(support), name, 0);
  }
  infrastructure::DdsResult<void> acquire_type_support(
      std::shared_ptr<const xtypes::TypeSupport> support, std::string_view name) {
    return add(std::move(support), name, 1);
  }
  infrastructure::DdsResult<void> release_type_support(std::string_view name) {
    std::unique_lock lock(mutex_);
    auto it = entries_.find(std::string(name));
    if (it == entries_.end())
      return infrastructure::fail(infrastructure::DdsError::Kind::PreconditionNotMet);
    if (it->second.second <= 1)
      entries_.erase(it);
    else
      --it->second.second;
    return {};
  }
  std::shared_ptr<const xtypes::TypeSupport> get_type_support(std::string_view name) const {
    std::shared_lock lock(mutex_);
    auto it = entries_.find(std::string(name));
    return it == entries_.end() ? nullptr : it->second.first;
  }
  std::map<std::string, std::uint32_t> use_counts() const {
    std::shared_lock lock(mutex_);
    std::map<std::string, std::uint32_t> out;
    for (auto& [k, v] : entries_) out[k] = v.second;
    return out;
  }

 private:
  infrastructure::DdsResult<void> add(std::shared_ptr<const xtypes::TypeSupport> support,
                                      std::string_view name, std::uint32_t inc) {
    if (name.empty()) return infrastructure::fail(infrastructure::DdsError::Kind::BadParameter);
    std::unique_lock lock(mutex_);
    auto it = entries_.find(std::string(name));
    if (it != entries_.end()) {
      if (it->second.first->type_id() != support->type_id())
        return infrastructure::fail(infrastructure::DdsError::Kind::PreconditionNotMet);
      it->second.second += inc;
      return {};
    }
    entries_.emplace(std::string(name), std::pair{std::move(support), inc});
    return {};
  }
  mutable std::shared_mutex mutex_;
  std::map<std::string, std::pair<std::shared_ptr<const xtypes::TypeSupport>, std::uint32_t>>
      entries_;
};
}  // namespace zorvane::dcps::topic
