#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace zorvane::rtps::entities::writer {

// The spare nodes of one node-based container: a writer's history adds a change and lets one
// go per write, and a node handed back is handed out again rather than freed and allocated.
// Not locked: the container's owner guards it, as it guards the container.
struct RecycledNodes {
  static constexpr std::size_t kMaxSpare = 256;

  RecycledNodes() = default;
  RecycledNodes(const RecycledNodes&) = delete;
  RecycledNodes& operator=(const RecycledNodes&) = delete;
  ~RecycledNodes() {
    for (void* node : spare) ::operator delete(node);
  }

  std::vector<void*> spare;
  std::size_t node_size = 0;  // of the spare nodes, once one was handed back
};

// The allocator of such a container. Every node is of one size; other requests go to the heap.
// A copy of the container starts with spare nodes of its own: it may be guarded by another
// lock.
template <class T>
class RecyclingAllocator {
 public:
  using value_type = T;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;

  RecyclingAllocator() : nodes_(std::make_shared<RecycledNodes>()) {}
  // A moved allocator stays as it was, as a container's allocator must: a map moved from is
  // still used, and one with no spare list would have nowhere to take nodes from.
  RecyclingAllocator(const RecyclingAllocator&) = default;
  RecyclingAllocator(RecyclingAllocator&& other) noexcept : nodes_(other.nodes_) {}
  RecyclingAllocator& operator=(const RecyclingAllocator&) = default;
  RecyclingAllocator& operator=(RecyclingAllocator&& other) noexcept {
    nodes_ = other.nodes_;
    return *this;
  }
  template <class U>
  RecyclingAllocator(const RecyclingAllocator<U>& other)  // NOLINT: rebinding
      : nodes_(other.nodes_) {}

  RecyclingAllocator select_on_container_copy_construction() const { return {}; }

  T* allocate(std::size_t n) {
    if (n == 1 && sizeof(T) == nodes_->node_size && !nodes_->spare.empty()) {
      void* node = nodes_->spare.back();
      nodes_->spare.pop_back();
      return static_cast<T*>(node);
    }
    return static_cast<T*>(::operator new(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) {
    RecycledNodes& nodes = *nodes_;
    const bool fits = nodes.node_size == 0 || nodes.node_size == sizeof(T);
    if (n == 1 && fits && nodes.spare.size() < RecycledNodes::kMaxSpare) {
      if (nodes.spare.capacity() == 0) nodes.spare.reserve(RecycledNodes::kMaxSpare);
      nodes.node_size = sizeof(T);
      nodes.spare.push_back(p);
      return;
    }
    ::operator delete(p);
  }

  template <class U>
  friend bool operator==(const RecyclingAllocator& a, const RecyclingAllocator<U>& b) {
    return a.nodes_ == b.nodes_;
  }

 private:
  template <class U>
  friend class RecyclingAllocator;
  std::shared_ptr<RecycledNodes> nodes_;
};

}  // namespace zorvane::rtps::entities::writer
