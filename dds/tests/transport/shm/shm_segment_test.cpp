#include "rtps/transport/shm/shm_segment.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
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

// Segments another program (or an older build) left under the name: each is refused, never
// mapped as a ring. The object is written by hand, as a foreign writer would.
TEST(ShmSegmentTest, ASegmentWithAnUnsoundHeaderIsRefused) {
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SegmentName name("header");
    const int fd = ::shm_open(("/" + name.name()).c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 4144), 0);
    auto* base = static_cast<std::uint8_t*>(
        ::mmap(nullptr, 4144, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    ASSERT_NE(base, MAP_FAILED);
    init_ring({base, 4144}, 4096, 0);
    std::memcpy(base + c.offset, &c.value, 4);
    ::munmap(base, 4144);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(c.size)), 0);
    ::close(fd);
    auto opened = ShmSegment::create_or_open(name.name(), 4096, true);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind(), IoErrorKind::InvalidData);
    EXPECT_EQ(opened.error().message(), "Invalid ring buffer header");
  }
}

TEST(ShmSegmentTest, AnotherUsersSegmentIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a segment to another user";
  SegmentName name("owner");
  {
    auto created = ShmSegment::create_or_open(name.name(), 4096, true);
    ASSERT_TRUE(created);
    const int fd = ::shm_open(created->name().c_str(), O_RDWR, 0);
    ASSERT_EQ(::fchown(fd, 12345, 12345), 0);
    ::close(fd);
    auto opened = ShmSegment::create_or_open(name.name(), 4096, true);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind(), IoErrorKind::PermissionDenied);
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
