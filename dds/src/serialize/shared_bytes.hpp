#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace zorvane::serialize {

// An immutable, reference-counted byte buffer, or a slice of one. Copying and slicing share
// the storage; the bytes live as long as any slice does. Received messages are held this way so
// that submessage bodies and payloads are views into the datagram, never copies.
class SharedBytes {
 public:
  SharedBytes() = default;
  // Takes over the vector's storage without copying the bytes.
  explicit SharedBytes(std::vector<std::uint8_t> bytes) {
    auto owner = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    size_ = owner->size();
    data_ = std::shared_ptr<const std::uint8_t>(owner, owner->data());
  }
  // Shares an already shared vector; null gives the empty buffer.
  explicit SharedBytes(std::shared_ptr<const std::vector<std::uint8_t>> owner) {
    if (!owner) return;
    size_ = owner->size();
    data_ = std::shared_ptr<const std::uint8_t>(owner, owner->data());
  }
  // A copy in storage of its own; at most `SmallBytesPool::kBytes` bytes go to a pooled slot
  // (no heap allocation) while the pool has one free.
  static SharedBytes copy_of(std::span<const std::uint8_t> bytes);

  const std::uint8_t* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::span<const std::uint8_t> view() const { return {data_.get(), size_}; }
  const std::uint8_t* begin() const { return data(); }
  const std::uint8_t* end() const { return data() + size_; }
  std::uint8_t operator[](std::size_t i) const { return data_.get()[i]; }

  // The bytes [offset, offset + length), both clamped to this slice; shares the storage.
  SharedBytes slice(std::size_t offset, std::size_t length) const {
    if (offset > size_) offset = size_;
    if (length > size_ - offset) length = size_ - offset;
    SharedBytes out;
    out.data_ = std::shared_ptr<const std::uint8_t>(data_, data_.get() + offset);
    out.size_ = length;
    return out;
  }
  SharedBytes slice_from(std::size_t offset) const { return slice(offset, size_); }

  // True when both slices view the same bytes of the same storage.
  bool shares_storage_with(const SharedBytes& other) const {
    return !data_.owner_before(other.data_) && !other.data_.owner_before(data_);
  }

  friend bool operator==(const SharedBytes& a, const SharedBytes& b) {
    auto x = a.view();
    auto y = b.view();
    return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin());
  }

 private:
  std::shared_ptr<const std::uint8_t> data_;
  std::size_t size_ = 0;
};

}  // namespace zorvane::serialize
