#pragma once

// The POSIX shared-memory segment of one domain ("/zorvane_shm_d<domain>"), holding its ring.
//
// Lifetime: every mapping of the segment, in any process, counts itself in the header's attach
// count (the reserved word), raised when it attaches and lowered when it is released, both
// under an exclusive flock of the segment. The last one out removes the name; until then the
// segment is reopened by name, so participants that come after its creator has gone still meet
// the others in the same ring. An opener that finds the name already removed (no link left)
// starts over and creates a fresh one. A process that dies keeps its count, so a segment left
// by a crash is never removed by the others: it is reused, after the same checks as any other.
// Only a segment of this user is ever locked: another user could hold the lock for good.

#include <cstdint>
#include <string>
#include <string_view>

#include "rtps/transport/io_error.hpp"
#include "rtps/transport/shm/ring_buffer.hpp"

namespace zorvane::rtps::transport::shm {

// "zorvane_shm_d" + the domain id in decimal.
std::string shm_segment_name(std::uint32_t domain_id);

// One mapping of a segment; movable, released (unmapped, closed, uncounted) when dropped.
class ShmSegment {
 public:
  // The segment `name` (without the leading "/"). With `create`, a new one is tried first:
  // created exclusively with mode 0600, sized 48 + `capacity` (cut to a multiple of 8) and its
  // ring header written. Otherwise, or when it exists, the existing one is opened and refused
  // unless it belongs to this user and its header is sound (magic, version, a capacity that
  // fits the object's size with the header). Another user's segment is only ever opened
  // read-only, to learn its owner. With `create`, a damaged segment of this user (an unsound
  // header, or one never finished by its creator) is removed, with a warning, and a new one
  // made in its place, once. Errors: `InvalidInput` for a name with a NUL or "/", or a
  // capacity that cannot be a ring; `PermissionDenied` for another user's segment;
  // `InvalidData` "Invalid ring buffer header"; the system's error otherwise.
  static IoResult<ShmSegment> create_or_open(std::string_view name, std::uint64_t capacity,
                                             bool create);

  ShmSegment(ShmSegment&& other) noexcept;
  ShmSegment& operator=(ShmSegment&& other) noexcept;
  ShmSegment(const ShmSegment&) = delete;
  ShmSegment& operator=(const ShmSegment&) = delete;
  ~ShmSegment();

  const RingView& ring() const { return ring_; }
  // True when this mapping created the segment.
  bool owner() const { return owner_; }
  // With the leading "/".
  const std::string& name() const { return name_; }
  std::size_t size() const { return size_; }

 private:
  ShmSegment(std::string name, std::uint8_t* base, std::size_t size, int fd, bool owner,
             RingView ring)
      : name_(std::move(name)), base_(base), size_(size), fd_(fd), owner_(owner), ring_(ring) {}
  void release();

  std::string name_;
  std::uint8_t* base_ = nullptr;
  std::size_t size_ = 0;
  int fd_ = -1;
  bool owner_ = false;
  RingView ring_;
};

}  // namespace zorvane::rtps::transport::shm
