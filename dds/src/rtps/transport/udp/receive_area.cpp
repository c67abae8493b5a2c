#include "rtps/transport/udp/receive_area.hpp"

namespace zorvane::rtps::transport::udp {

ReceiveArea::ReceiveArea() : spare_(std::make_shared<Spare>()) { renew(); }

void ReceiveArea::renew() {
  // The spare is taken before our reference is dropped: a storage no slice holds then becomes
  // the next spare instead of being freed beside a full one, so that a later renew whose
  // storage is still held finds a spare rather than allocating (and zeroing) one more.
  std::unique_ptr<std::vector<std::uint8_t>> storage;
  {
    std::lock_guard lock(spare_->mutex);
    storage = std::move(spare_->storage);
  }
  // Dropping our reference hands the storage to the spare at once when no slice holds it; the
  // mutex then also orders the slices' last reads before our writes.
  storage_.reset();
  if (!storage) {
    std::lock_guard lock(spare_->mutex);
    storage = std::move(spare_->storage);
    if (!storage) {
      if (spare_->alive >= kMaxStorages) {
        used_ = 0;
        return;  // copying until a storage is free
      }
      ++spare_->alive;
    }
  }
  if (!storage) storage = std::make_unique<std::vector<std::uint8_t>>(kCapacity);
  storage_ = std::shared_ptr<std::vector<std::uint8_t>>(
      storage.release(), [spare = spare_](std::vector<std::uint8_t>* returned) {
        std::unique_ptr<std::vector<std::uint8_t>> owned(returned);
        std::lock_guard lock(spare->mutex);
        if (!spare->storage) {
          spare->storage = std::move(owned);
        } else {
          --spare->alive;
        }
      });
  scratch_ = {};
  used_ = 0;
}

std::span<std::uint8_t> ReceiveArea::free_space() {
  if (!storage_ || kCapacity - used_ < kReadSize) renew();
  if (!storage_) {
    scratch_.resize(kReadSize);
    return scratch_;
  }
  return std::span<std::uint8_t>(*storage_).subspan(used_);
}

serialize::SharedBytes ReceiveArea::split_off(std::size_t length) {
  if (!storage_) return serialize::SharedBytes::copy_of(std::span(scratch_).first(length));
  serialize::SharedBytes slice =
      serialize::SharedBytes(std::shared_ptr<const std::vector<std::uint8_t>>(storage_))
          .slice(used_, length);
  used_ += slice.size();
  return slice;
}

std::size_t ReceiveArea::storages() const {
  std::lock_guard lock(spare_->mutex);
  return spare_->alive;
}

}  // namespace zorvane::rtps::transport::udp
