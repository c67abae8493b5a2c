#include "rtps/transport/shm/shm_segment.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

namespace zorvane::rtps::transport::shm {

namespace {

// How often an opener looks again at a segment whose creator has not finished it, 1 ms apart.
constexpr int kOpenAttempts = 200;

// An flock held for one scope; the lock goes with the descriptor's close too.
class SegmentLock {
 public:
  explicit SegmentLock(int fd) : fd_(fd) {
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~SegmentLock() { ::flock(fd_, LOCK_UN); }
  SegmentLock(const SegmentLock&) = delete;
  SegmentLock& operator=(const SegmentLock&) = delete;

 private:
  int fd_;
};

std::atomic_ref<std::uint32_t> attach_count(const RingView& ring) {
  return std::atomic_ref<std::uint32_t>(ring_attach_count(ring));
}

std::uint8_t* map_shared(int fd, std::size_t size) {
  void* base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return base == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(base);
}

// What an attempt to open an existing segment came to.
enum class OpenOutcome { Opened, Gone, Unfinished, Failed };

struct Attached {
  std::uint8_t* base = nullptr;
  std::size_t size = 0;
  RingView ring;
};

IoResult<Attached> create_new(int fd, std::uint32_t capacity) {
  SegmentLock lock(fd);
  // Explicit, whatever the umask: only this user may map the ring.
  if (::fchmod(fd, 0600) != 0) return tl::unexpected(IoError::last_os_error());
  const std::size_t size = kRingHeaderSize + capacity;
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    return tl::unexpected(IoError::last_os_error());
  }
  std::uint8_t* base = map_shared(fd, size);
  if (base == nullptr) return tl::unexpected(IoError::last_os_error());
  return Attached{base, size, init_ring({base, size}, capacity, 1)};
}

// Checks, maps and counts an opened segment under its lock.
OpenOutcome attach_existing(int fd, Attached& out, IoError& error) {
  SegmentLock lock(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error = IoError::last_os_error();
    return OpenOutcome::Failed;
  }
  if (info.st_nlink == 0) return OpenOutcome::Gone;
  if (info.st_uid != ::geteuid()) {
    error =
        IoError(IoErrorKind::PermissionDenied, "The shared-memory segment belongs to another user");
    return OpenOutcome::Failed;
  }
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (size < kRingHeaderSize) return OpenOutcome::Unfinished;
  if (size > kRingHeaderSize + std::uint64_t{0xffffffffU}) {
    error = IoError(IoErrorKind::InvalidData,
                    std::string(ring_buffer_error_text(RingBufferError::InvalidHeader)));
    return OpenOutcome::Failed;
  }
  std::uint8_t* base = map_shared(fd, size);
  if (base == nullptr) {
    error = IoError::last_os_error();
    return OpenOutcome::Failed;
  }
  auto ring = validate_ring({base, size});
  if (!ring) {
    ::munmap(base, size);
    error = IoError(IoErrorKind::InvalidData, std::string(ring_buffer_error_text(ring.error())));
    return OpenOutcome::Failed;
  }
  attach_count(*ring).fetch_add(1, std::memory_order_acq_rel);
  out = Attached{base, size, *ring};
  return OpenOutcome::Opened;
}

}  // namespace

std::string shm_segment_name(std::uint32_t domain_id) {
  return "zorvane_shm_d" + std::to_string(domain_id);
}

IoResult<ShmSegment> ShmSegment::create_or_open(std::string_view name, std::uint64_t capacity,
                                                bool create) {
  if (name.find('\0') != std::string_view::npos || name.find('/') != std::string_view::npos) {
    return io_fail(IoErrorKind::InvalidInput, "Invalid shared-memory segment name");
  }
  const auto usable = usable_ring_capacity(capacity);
  if (create && !usable) {
    return io_fail(IoErrorKind::InvalidInput, "Invalid shared-memory ring capacity");
  }
  const std::string full = "/" + std::string(name);
  IoError last(IoErrorKind::InvalidData,
               std::string(ring_buffer_error_text(RingBufferError::InvalidHeader)));
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    if (create) {
      const int fd = ::shm_open(full.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
      if (fd >= 0) {
        auto made = create_new(fd, *usable);
        if (!made) {
          ::shm_unlink(full.c_str());
          ::close(fd);
          return tl::unexpected(made.error());
        }
        return ShmSegment(full, made->base, made->size, fd, true, made->ring);
      }
    }
    const int fd = ::shm_open(full.c_str(), O_RDWR, 0);
    if (fd < 0) {
      const IoError failure = IoError::last_os_error();
      // Removed between the two opens: create it again.
      if (create && errno == ENOENT) continue;
      return tl::unexpected(failure);
    }
    Attached attached;
    const OpenOutcome outcome = attach_existing(fd, attached, last);
    if (outcome == OpenOutcome::Opened) {
      return ShmSegment(full, attached.base, attached.size, fd, false, attached.ring);
    }
    ::close(fd);
    if (outcome == OpenOutcome::Failed) return tl::unexpected(last);
    if (outcome == OpenOutcome::Unfinished) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return tl::unexpected(last);
}

ShmSegment::ShmSegment(ShmSegment&& other) noexcept
    : name_(std::move(other.name_)),
      base_(std::exchange(other.base_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      fd_(std::exchange(other.fd_, -1)),
      owner_(other.owner_),
      ring_(other.ring_) {}

ShmSegment& ShmSegment::operator=(ShmSegment&& other) noexcept {
  if (this != &other) {
    release();
    name_ = std::move(other.name_);
    base_ = std::exchange(other.base_, nullptr);
    size_ = std::exchange(other.size_, 0);
    fd_ = std::exchange(other.fd_, -1);
    owner_ = other.owner_;
    ring_ = other.ring_;
  }
  return *this;
}

ShmSegment::~ShmSegment() { release(); }

void ShmSegment::release() {
  if (base_ == nullptr) return;
  {
    SegmentLock lock(fd_);
    if (attach_count(ring_).fetch_sub(1, std::memory_order_acq_rel) == 1) {
      // Only our own object: the name may already lead to a newer segment.
      const int current = ::shm_open(name_.c_str(), O_RDONLY, 0);
      struct stat ours {
      }, named{};
      if (current >= 0) {
        if (::fstat(fd_, &ours) == 0 && ::fstat(current, &named) == 0 &&
            ours.st_ino == named.st_ino && ours.st_dev == named.st_dev) {
          ::shm_unlink(name_.c_str());
        }
        ::close(current);
      }
    }
  }
  ::munmap(base_, size_);
  ::close(fd_);
  base_ = nullptr;
  fd_ = -1;
}

}  // namespace zorvane::rtps::transport::shm
