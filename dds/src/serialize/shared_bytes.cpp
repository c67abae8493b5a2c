#include "serialize/shared_bytes.hpp"

#include <cstring>

#include "serialize/small_bytes_pool.hpp"

namespace zorvane::serialize {

namespace {

// The bytes of a pooled copy; left unset when made, as the copy writes them at once.
struct SmallBytes {
  SmallBytes() {}  // NOLINT: no zeroing of bytes about to be written
  std::uint8_t bytes[SmallBytesPool::kBytes];
};

}  // namespace

SharedBytes SharedBytes::copy_of(std::span<const std::uint8_t> bytes) {
  if (!bytes.empty() && bytes.size() <= SmallBytesPool::kBytes) {
    if (const std::uint32_t slot = SmallBytesPool::take(); slot != SmallBytesPool::kNoSlot) {
      auto owner = std::allocate_shared<SmallBytes>(SmallBytesSlot<SmallBytes>(slot));
      std::memcpy(owner->bytes, bytes.data(), bytes.size());
      const std::uint8_t* const start = owner->bytes;
      SharedBytes out;
      out.size_ = bytes.size();
      out.data_ = std::shared_ptr<const std::uint8_t>(std::move(owner), start);
      return out;
    }
  }
  return SharedBytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

}  // namespace zorvane::serialize
