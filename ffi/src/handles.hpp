#pragma once

// The cells behind the C handles. Each begins with a kind tag: every entry point checks the
// tag of a handle it is given, so a handle of another kind, or one already deleted, is refused
// with 11 instead of being used. A freed cell's storage keeps a wiped tag for a while (a
// bounded quarantine of recently freed cells) before it goes back to the allocator, so that a
// handle used again soon after its deletion is still recognised; after that the check is best
// effort.

#include <atomic>
#include <cstdint>
#include <new>
#include <utility>

namespace zorvane::ffi {

enum class HandleKind : std::uint32_t {
  Freed = 0,
  Factory = 0x5a4f5201,
  Participant,
  Topic,
  Publisher,
  Subscriber,
  DataWriterQos,
  DataReaderQos,
  TopicQos,
  ParticipantQos,
  GroupQos,
  DataWriter,
  DataReader,
  WriteLoan,
  ReadLoan,
  SampleSeq,
  ParticipantData,
  PublicationData,
  SubscriptionData,
  PublicationDataSeq,
  SubscriptionDataSeq,
  ContentFilteredTopic,
  StatusCondition,
  GuardCondition,
  ReadCondition,
  WaitSet,
  ConditionSeq,
  Condition,
  TypeInfo,
  DynamicValue,
  DynamicData,
  DynamicTypeSupport,
  DynamicWriter,
  DynamicReader,
  TypeObject,
  XmlTypeRegistry,
  ConfiguredParticipant,
};

// The first base of every cell.
struct HandleHeader {
  explicit HandleHeader(HandleKind kind) : tag(static_cast<std::uint32_t>(kind)) {}
  std::atomic<std::uint32_t> tag;
};

// A cell of kind `K` holding `T` (an entity reference, a QoS record).
template <HandleKind K, class T>
struct Cell : HandleHeader {
  static constexpr HandleKind kKind = K;
  explicit Cell(T value) : HandleHeader(K), value(std::move(value)) {}
  T value;
};

// The cell of a handle when its tag is that of `CellType`; null otherwise.
template <class CellType, class Handle>
CellType* open(Handle* handle) {
  if (handle == nullptr) return nullptr;
  auto* header = reinterpret_cast<const HandleHeader*>(handle);
  if (header->tag.load(std::memory_order_acquire) != static_cast<std::uint32_t>(CellType::kKind)) {
    return nullptr;
  }
  return reinterpret_cast<CellType*>(const_cast<std::remove_const_t<Handle>*>(handle));
}

// A new cell as the C handle type it stands for.
template <class Handle, class CellType, class... Args>
Handle* make_handle(Args&&... args) {
  return reinterpret_cast<Handle*>(new CellType(std::forward<Args>(args)...));
}

// Puts a freed cell's storage into the quarantine; the oldest one there goes back to the
// allocator.
void quarantine(void* storage);

// Destroys the cell's content, wipes its tag and quarantines its storage.
template <class CellType>
void free_cell(CellType* cell) {
  cell->~CellType();
  void* storage = cell;
  new (storage) HandleHeader(HandleKind::Freed);
  quarantine(storage);
}

}  // namespace zorvane::ffi
