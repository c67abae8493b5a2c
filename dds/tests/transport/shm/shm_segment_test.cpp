#include "rtps/transport/shm/shm_segment.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "rtps/transport/shm/ring_buffer.hpp"

namespace zorvane::rtps::transport::shm {
namespace {

// A segment name of this test alone (tests of one binary run side by side), removed at the
// end whatever the test left.
class SegmentName {
 public:
  explicit SegmentName(const char* what)
      : name_("zorvane_test_" + std::string(what) + "_" + std::to_string(::getpid())) {}
  ~SegmentName() { ::shm_unlink(("/" + name_).c_str()); }
  const std::string& name() const { return name_; }
  bool exists() const {
    struct stat info {};
    return ::stat(("/dev/shm/" + name_).c_str(), &info) == 0;
  }
  mode_t mode() const {
    struct stat info {};
    ::stat(("/dev/shm/" + name_).c_str(), &info);
    return info.st_mode & 07777;
  }

 private:
  std::string name_;
};

std::optional<std::vector<std::uint8_t>> read_one(const ShmSegment& segment,
                                                  std::uint64_t from = 0) {
  RingBufferReader reader(segment.ring(), from);
  std::vector<std::uint8_t> out(kMaxRingPayload);
  auto read = reader.read(out);
  if (!read || !*read) return std::nullopt;
  out.resize((*read)->length);
  return out;
}

TEST(ShmSegmentTest, TheCreatorMakesAPrivateSegmentThatOthersOpen) {
  SegmentName name("create");
  auto created = ShmSegment::create_or_open(name.name(), 4096, true);
  ASSERT_TRUE(created) << created.error().to_string();
  EXPECT_TRUE(created->owner());
  EXPECT_EQ(created->name(), "/" + name.name());
  EXPECT_EQ(created->size(), 4144u);
  EXPECT_EQ(name.mode(), 0600u);
  EXPECT_EQ(created->ring().capacity, 4096u);
  EXPECT_EQ(created->ring().max_payload, 65536u);

  // Another creator, with another capacity, opens the same ring as it is.
  auto opened = ShmSegment::create_or_open(name.name(), 65536, true);
  ASSERT_TRUE(opened) << opened.error().to_string();
  EXPECT_FALSE(opened->owner());
  EXPECT_EQ(opened->ring().capacity, 4096u);
  const std::vector<std::uint8_t> message{1, 2, 3, 4, 5};
  ASSERT_TRUE(RingBufferWriter(created->ring()).write(message));
  EXPECT_EQ(read_one(*opened), message);
}

TEST(ShmSegmentTest, BadNamesAndCapacitiesAreRefused) {
  EXPECT_EQ(ShmSegment::create_or_open(std::string("a\0b", 3), 4096, true).error().kind(),
            IoErrorKind::InvalidInput);
  EXPECT_EQ(ShmSegment::create_or_open("a/b", 4096, true).error().kind(),
            IoErrorKind::InvalidInput);
  SegmentName name("capacity");
  EXPECT_EQ(ShmSegment::create_or_open(name.name(), 0, true).error().kind(),
            IoErrorKind::InvalidInput);
  EXPECT_FALSE(name.exists());
  EXPECT_EQ(ShmSegment::create_or_open(name.name(), 4096, false).error().kind(),
            IoErrorKind::NotFound);
}

// The segment lives while anyone has it mapped: it is opened again by name after its creator
// has gone, and only the last one out removes the name.
TEST(ShmSegmentTest, TheNameOutlivesTheCreatorUntilTheLastMappingIsReleased) {
  SegmentName name("lifetime");
  std::optional<ShmSegment> creator(*ShmSegment::create_or_open(name.name(), 4096, true));
  std::optional<ShmSegment> second(*ShmSegment::create_or_open(name.name(), 4096, true));
  const std::vector<std::uint8_t> message{9, 8, 7};
  ASSERT_TRUE(RingBufferWriter(creator->ring()).write(message));
  creator.reset();
  EXPECT_TRUE(name.exists());

  auto opened = ShmSegment::create_or_open(name.name(), 4096, true);
  ASSERT_TRUE(opened);
  std::optional<ShmSegment> third(std::move(*opened));
  EXPECT_FALSE(third->owner()) << "a second segment was made under the same name";
  EXPECT_EQ(read_one(*third), message);
  second.reset();
  EXPECT_TRUE(name.exists());
  // Moving a mapping over another releases the other.
  *third = std::move(*ShmSegment::create_or_open(name.name(), 4096, false));
  EXPECT_TRUE(name.exists());
  third.reset();
  EXPECT_FALSE(name.exists());
}

// Writes a segment by hand, as a foreign writer would: a sound 4096-byte ring, then `value`
// over the 32-bit field at `offset`, then the object cut to `size`.
void plant(const SegmentName& name, std::size_t size, std::size_t offset, std::uint32_t value) {
  const int fd = ::shm_open(("/" + name.name()).c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 4144), 0);
  auto* base =
      static_cast<std::uint8_t*>(::mmap(nullptr, 4144, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
  ASSERT_NE(base, MAP_FAILED);
  init_ring({base, 4144}, 4096, 0);
  std::memcpy(base + offset, &value, 4);
  ::munmap(base, 4144);
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
  ::close(fd);
}

ino_t inode_of(const SegmentName& name) {
  struct stat info {};
  ::stat(("/dev/shm/" + name.name()).c_str(), &info);
  return info.st_ino;
}

// Segments another program (or an older build, or a crash while sizing) left under the name:
// never mapped as a ring. A plain opener refuses them; a creator replaces them with a fresh
// segment of its own, which then works as any other.
TEST(ShmSegmentTest, ASegmentWithAnUnsoundHeaderIsRefusedOrReplaced) {
  struct Case {
    const char* name;
    std::size_t size;
    std::size_t offset;  // of the 32-bit field to overwrite
    std::uint32_t value;
  };
  const Case cases[] = {
      {"bad magic", 4144, 0, 0x41414141},
      {"version 2", 4144, 8, 2},
      {"capacity beyond the object", 4144, 12, 8192},
      {"capacity not a multiple of 8", 4144, 12, 4095},
      {"max payload above 65536", 4144, 40, 70000},
      {"shorter than a header", 40, 44, 0},
      {"empty", 0, 44, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SegmentName name("header");
    plant(name, c.size, c.offset, c.value);
    const ino_t damaged = inode_of(name);
    auto opened = ShmSegment::create_or_open(name.name(), 4096, false);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind(), IoErrorKind::InvalidData);
    EXPECT_EQ(opened.error().message(), "Invalid ring buffer header");
    EXPECT_EQ(inode_of(name), damaged) << "a plain opener removed it";

    auto replaced = ShmSegment::create_or_open(name.name(), 8192, true);
    ASSERT_TRUE(replaced) << replaced.error().to_string();
    EXPECT_TRUE(replaced->owner());
    EXPECT_NE(inode_of(name), damaged);
    EXPECT_EQ(replaced->ring().capacity, 8192u);
    EXPECT_EQ(name.mode(), 0600u);
    auto second = ShmSegment::create_or_open(name.name(), 4096, true);
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->owner());
    const std::vector<std::uint8_t> message{4, 3, 2, 1};
    ASSERT_TRUE(RingBufferWriter(second->ring()).write(message));
    EXPECT_EQ(read_one(*replaced), message);
  }
}

// Another user's segment, sound or not, is refused and left where it is: not locked (its owner
// could hold the lock for good), not replaced, not removed by the last mapping of ours.
TEST(ShmSegmentTest, AnotherUsersSegmentIsRefusedAndLeftAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a segment to another user";
  for (const bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "damaged" : "sound");
    SegmentName name("owner");
    plant(name, 4144, damaged ? 0 : 44, 0);
    const int fd = ::shm_open(("/" + name.name()).c_str(), O_RDWR, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::fchown(fd, 12345, 12345), 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);  // held as its owner might
    const ino_t foreign = inode_of(name);
    for (const bool create : {true, false}) {
      auto opened = ShmSegment::create_or_open(name.name(), 4096, create);
      ASSERT_FALSE(opened);
      EXPECT_EQ(opened.error().kind(), IoErrorKind::PermissionDenied);
      EXPECT_EQ(opened.error().message(), "The shared-memory segment belongs to another user");
    }
    EXPECT_EQ(inode_of(name), foreign);
    ::close(fd);
  }
}

// Creators racing for a fresh name all meet in one ring: none takes another's segment, still
// being sized, for a damaged one.
TEST(ShmSegmentTest, RacingCreatorsShareOneRing) {
  constexpr int kCreators = 6;
  for (int round = 0; round < 5; ++round) {
    SegmentName name("race");
    std::vector<std::optional<ShmSegment>> segments(kCreators);
    std::vector<std::thread> threads;
    for (int i = 0; i < kCreators; ++i) {
      threads.emplace_back([&, i] {
        auto opened = ShmSegment::create_or_open(name.name(), 4096, true);
        if (opened) segments[i].emplace(std::move(*opened));
      });
    }
    for (std::thread& thread : threads) thread.join();
    int owners = 0;
    for (const auto& segment : segments) {
      ASSERT_TRUE(segment);
      owners += segment->owner() ? 1 : 0;
    }
    EXPECT_EQ(owners, 1);
    const std::vector<std::uint8_t> message{7, static_cast<std::uint8_t>(round)};
    ASSERT_TRUE(RingBufferWriter(segments[0]->ring()).write(message));
    for (const auto& segment : segments) EXPECT_EQ(read_one(*segment), message);
  }
}

// A process that died keeps its count: its segment stays, and is reused with its positions.
TEST(ShmSegmentTest, ASegmentLeftByACrashIsReusedAsItWas) {
  SegmentName name("crash");
  {
    auto created = ShmSegment::create_or_open(name.name(), 4096, true);
    ASSERT_TRUE(created);
    ASSERT_TRUE(RingBufferWriter(created->ring()).write(std::vector<std::uint8_t>(30, 1)));
    ring_attach_count(created->ring()) += 1;  // a mapping whose process died
  }
  ASSERT_TRUE(name.exists());
  auto reopened = ShmSegment::create_or_open(name.name(), 4096, true);
  ASSERT_TRUE(reopened);
  EXPECT_FALSE(reopened->owner());
  EXPECT_EQ(read_one(*reopened), std::vector<std::uint8_t>(30, 1));
  EXPECT_EQ(RingBufferReader(reopened->ring()).position(), record_size(30));
}

}  // namespace
}  // namespace zorvane::rtps::transport::shm
