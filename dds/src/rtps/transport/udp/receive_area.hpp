#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "serialize/shared_bytes.hpp"

namespace zorvane::rtps::transport::udp {

// The receive area of one listener: 1 MiB filled by successive datagrams, each split off as a
// shared immutable slice, so a datagram reaches the parser without a copy or an allocation of
// its own. Storage is reused once no slice refers to it any more; while one does, another
// storage is allocated and the old one lives as long as its slices. Used by one thread; the
// slices may travel to and die on any thread.
//
// What slow holders can pin is bounded: at most `kMaxStorages` storages are alive at once.
// While all of them are still referred to, each datagram is copied into a buffer of its own
// length instead (an allocation per datagram), until one of them is free again.
class ReceiveArea {
 public:
  static constexpr std::size_t kCapacity = 1 << 20;
  static constexpr std::size_t kReadSize = 65536;
  static constexpr std::size_t kMaxStorages = 4;

  ReceiveArea();

  // At least kReadSize writable bytes; when fewer are left, the storage is renewed first.
  std::span<std::uint8_t> free_space();
  // The first `length` bytes of the free space (length at most its size) as a slice that
  // stays valid while it is held, whatever later receives write.
  serialize::SharedBytes split_off(std::size_t length);

  // The storages alive now: the one in use, the spare, and those that only slices hold.
  std::size_t storages() const;

 private:
  // Where storage whose last slice went away waits to be reused, and the count of storages
  // alive; kept alive by the storages' deleters, so a slice may outlive the listener.
  struct Spare {
    mutable std::mutex mutex;
    std::unique_ptr<std::vector<std::uint8_t>> storage;
    std::size_t alive = 0;
  };

  void renew();

  std::shared_ptr<Spare> spare_;
  // Shared with the slices; its deleter hands the storage to `spare_`. Null while copying.
  std::shared_ptr<std::vector<std::uint8_t>> storage_;
  std::size_t used_ = 0;
  // Where datagrams are read while every storage is held.
  std::vector<std::uint8_t> scratch_;
};

}  // namespace zorvane::rtps::transport::udp
