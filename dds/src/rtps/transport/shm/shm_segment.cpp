#include "rtps/transport/shm/shm_segment.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>
#include <utility>

#include "common/log.hpp"

namespace zorvane::rtps::transport::shm {

namespace {

// How often an opener looks again at a segment whose creator has not finished it, 1 ms apart.
constexpr int kOpenAttempts = 200;
// An object seen this many times in a row still short of a header has no creator at work (the
// creator sizes it under the lock it takes right after creating it): it is damaged.
constexpr int kUnfinishedSightings = 100;

constexpr std::string_view kSegmentLogTarget = "zorvane::rtps::transport::shm::shm_segment";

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
enum class OpenOutcome { Opened, Gone, Unfinished, Damaged, Failed };

struct Attached {
  std::uint8_t* base = nullptr;
  std::size_t size = 0;
  RingView ring;
};

bool same_object(const struct stat& a, const struct stat& b) {
  return a.st_ino == b.st_ino && a.st_dev == b.st_dev;
}

IoError invalid_header() {
  return IoError(IoErrorKind::InvalidData,
                 std::string(ring_buffer_error_text(RingBufferError::InvalidHeader)));
}

// Sizes and initialises a segment just created; nothing when a replacer took it for a damaged
// one (and removed it) before we held the lock.
IoResult<std::optional<Attached>> create_new(int fd, std::uint32_t capacity) {
  SegmentLock lock(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return tl::unexpected(IoError::last_os_error());
  if (info.st_nlink == 0) return std::nullopt;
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

// The existing object under `full`, opened read-write only once it is known to be this
// user's: another user's segment is never opened for writing. Ownership is read from the
// descriptor, and the second open must reach the same object (-1 without error otherwise).
IoResult<int> open_own(const std::string& full) {
  const int probe = ::shm_open(full.c_str(), O_RDONLY | O_NOFOLLOW, 0);
  if (probe < 0) return tl::unexpected(IoError::last_os_error());
  struct stat probed {
  }, opened{};
  IoResult<int> out = -1;
  if (::fstat(probe, &probed) != 0) {
    out = tl::unexpected(IoError::last_os_error());
  } else if (probed.st_uid != ::geteuid()) {
    out =
        io_fail(IoErrorKind::PermissionDenied, "The shared-memory segment belongs to another user");
  } else if (const int fd = ::shm_open(full.c_str(), O_RDWR | O_NOFOLLOW, 0); fd < 0) {
    out = tl::unexpected(IoError::last_os_error());
  } else if (::fstat(fd, &opened) == 0 && same_object(probed, opened)) {
    out = fd;
  } else {
    ::close(fd);
  }
  ::close(probe);
  return out;
}

// Checks, maps and counts an opened segment under its lock. An unsound header (or, with
// `stale`, a size still short of one) is `Damaged`; with `replace` its name is removed then,
// under the same lock, so that no live segment is ever taken for it.
OpenOutcome attach_existing(int fd, const std::string& full, bool stale, bool replace,
                            Attached& out, IoError& error, struct stat& info) {
  SegmentLock lock(fd);
  if (::fstat(fd, &info) != 0) {
    error = IoError::last_os_error();
    return OpenOutcome::Failed;
  }
  if (info.st_nlink == 0) return OpenOutcome::Gone;
  const auto size = static_cast<std::uint64_t>(info.st_size);
  std::uint8_t* base = nullptr;
  if (size < kRingHeaderSize && !stale) return OpenOutcome::Unfinished;
  if (size >= kRingHeaderSize && size <= kRingHeaderSize + std::uint64_t{0xffffffffU}) {
    base = map_shared(fd, size);
    if (base == nullptr) {
      error = IoError::last_os_error();
      return OpenOutcome::Failed;
    }
    if (auto ring = validate_ring({base, size})) {
      attach_count(*ring).fetch_add(1, std::memory_order_acq_rel);
      out = Attached{base, size, *ring};
      return OpenOutcome::Opened;
    }
    ::munmap(base, size);
  }
  error = invalid_header();
  if (replace) {
    if (::shm_unlink(full.c_str()) != 0) {
      error = IoError::last_os_error();
      return OpenOutcome::Failed;
    }
    ZORVANE_LOG_WARN(kSegmentLogTarget,
                     "[ShmSegment] Replaced damaged shared-memory segment {}: {}", full,
                     error.to_string());
  }
  return OpenOutcome::Damaged;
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
  IoError last = invalid_header();
  // The object last seen short of a header, and how many times in a row.
  struct stat unfinished {};
  int unfinished_seen = 0;
  // A damaged segment is replaced once: one that stays damaged is not ours to fight over.
  bool replaced = false;
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    if (create) {
      const int fd = ::shm_open(full.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW, 0600);
      if (fd >= 0) {
        auto made = create_new(fd, *usable);
        if (made && *made) {
          return ShmSegment(full, (*made)->base, (*made)->size, fd, true, (*made)->ring);
        }
        if (!made) ::shm_unlink(full.c_str());
        ::close(fd);
        if (!made) return tl::unexpected(made.error());
        continue;
      }
    }
    const IoResult<int> own = open_own(full);
    if (!own) {
      // Removed between the opens: create it again.
      if (create && own.error().os_error() == ENOENT) continue;
      return tl::unexpected(own.error());
    }
    // The name now leads to another object: look again.
    if (*own < 0) continue;
    const int fd = *own;
    Attached attached;
    struct stat info {};
    const bool stale = unfinished_seen >= kUnfinishedSightings;
    const bool replace = create && !replaced;
    const OpenOutcome outcome = attach_existing(fd, full, stale, replace, attached, last, info);
    if (outcome == OpenOutcome::Opened) {
      return ShmSegment(full, attached.base, attached.size, fd, false, attached.ring);
    }
    ::close(fd);
    if (outcome == OpenOutcome::Failed || (outcome == OpenOutcome::Damaged && !replace)) {
      return tl::unexpected(last);
    }
    replaced = replaced || outcome == OpenOutcome::Damaged;
    if (outcome == OpenOutcome::Unfinished) {
      unfinished_seen =
          unfinished_seen > 0 && same_object(unfinished, info) ? unfinished_seen + 1 : 1;
      unfinished = info;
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
      const int current = ::shm_open(name_.c_str(), O_RDONLY | O_NOFOLLOW, 0);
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
