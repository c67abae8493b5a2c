#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "infrastructure/error.hpp"

namespace zorvane::xtypes {
class TypeSupport;
}  // namespace zorvane::xtypes

namespace zorvane::dcps::topic {

// A participant's type supports by type name, each with the number of topics using it. The
// name is the topic's type name, which need not be the support's own `type_name`. Two
// supports are of the same kind when their samples are of the same type (`type_id`): a name
// taken by one kind refuses another with `PreconditionNotMet`, while the same kind again keeps
// what is registered. An entry lives from its first registration or acquisition to the release
// that brings its count down from 0 or 1; entries are never replaced. Each operation runs under
// one hold of the lock, so concurrent acquisitions of one name all count. Safe from any thread.
class TypeSupportRegistry {
 public:
  using TypeSupportPtr = std::shared_ptr<const xtypes::TypeSupport>;

  // One entry as a snapshot shows it.
  struct Use {
    std::string type_name;
    std::size_t use_count = 0;

    friend bool operator==(const Use&, const Use&) = default;
  };

  // Adds the support under the name with no user. An empty name or a null support:
  // `BadParameter`; the name held by another kind: `PreconditionNotMet`; held by the same kind:
  // Ok, and the registered support and its count stay.
  infrastructure::DdsResult<void> register_type(TypeSupportPtr type_support,
                                                std::string_view type_name);
  // As `register_type`, for one more user: an entry of the same kind counts one more, a new
  // one starts with one.
  infrastructure::DdsResult<void> acquire_type_support(TypeSupportPtr type_support,
                                                       std::string_view type_name);
  // One user fewer; the entry goes when its count was 0 or 1. An absent name:
  // `PreconditionNotMet`.
  infrastructure::DdsResult<void> release_type_support(std::string_view type_name);
  // The support registered under the name; null when none is.
  TypeSupportPtr get_type_support(std::string_view type_name) const;
  // Every entry's name and count, in name order.
  std::vector<Use> uses() const;

 private:
  struct Entry {
    TypeSupportPtr type_support;
    std::size_t use_count = 0;
  };

  infrastructure::DdsResult<void> add(TypeSupportPtr type_support, std::string_view type_name,
                                      std::size_t users);

  mutable std::shared_mutex mutex_;
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace zorvane::dcps::topic
