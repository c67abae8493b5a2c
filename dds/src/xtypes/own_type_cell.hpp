#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <unordered_set>

#include "xtypes/type_identifier.hpp"

namespace zorvane::xtypes {

// The qualified names of the types whose identifier this thread is computing at the moment;
// empty when no such computation runs on it. Per thread, never shared.
const std::unordered_set<std::string_view>& types_in_progress();

// Inserts the name into this thread's set; false when it was there already. The name must
// stay alive while it is in the set.
bool enter_type_in_progress(std::string_view qualified_name);
void leave_type_in_progress(std::string_view qualified_name);

// A process-wide type identifier cell: empty at first, filled once by its initialiser, then
// never cleared or replaced. A thread that asks while another runs the initialiser waits.
class TypeIdentifierCell {
 public:
  TypeIdentifierCell() = default;
  TypeIdentifierCell(const TypeIdentifierCell&) = delete;
  TypeIdentifierCell& operator=(const TypeIdentifierCell&) = delete;

  // The identifier held in the cell, running `init` first when the cell is empty. While this
  // thread is already computing the type named `qualified_name`, the placeholder instead,
  // leaving the cell and the set untouched; that ends recursion through the type's members.
  template <class Init>
  TypeIdentifier get(std::string_view qualified_name, TypeIdentifier placeholder, Init&& init) {
    if (!enter_type_in_progress(qualified_name)) {
      return placeholder;
    }
    // Leaves the set also when the initialiser unwinds.
    struct Leave {
      std::string_view name;
      ~Leave() { leave_type_in_progress(name); }
    } leave{qualified_name};
    std::call_once(once_, [&] {
      value_ = init();
      runs_.fetch_add(1, std::memory_order_relaxed);
    });
    return value_;
  }

  std::uint32_t initialiser_runs() const { return runs_.load(std::memory_order_relaxed); }

 private:
  std::once_flag once_;
  TypeIdentifier value_;  // written once inside `once_`, read only after it
  std::atomic<std::uint32_t> runs_{0};
};

}  // namespace zorvane::xtypes
