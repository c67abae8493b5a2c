// Many writers in two processes against readers in a third, on a ring small enough to be
// overrun all the time: every record a reader gets is whole (its checksum holds) and the
// records of one writer thread come in the order it wrote them.
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "rtps/transport/shm/ring_buffer.hpp"
#include "rtps/transport/shm/shm_segment.hpp"

namespace zorvane::rtps::transport::shm {
namespace {

constexpr int kStressThreads = 3;
constexpr std::uint64_t kStressRecordsPerThread = 20000;
constexpr std::size_t kStressHead = 16;  // writer, thread, counter

std::uint64_t checksum_of(const std::uint8_t* bytes, std::size_t length) {
  std::uint64_t sum = 1469598103934665603ULL;
  for (std::size_t i = 0; i < length; ++i) sum = (sum ^ bytes[i]) * 1099511628211ULL;
  return sum;
}

// [writer (4)][thread (4)][counter (8)][filler][checksum of all before (8)]
std::vector<std::uint8_t> stress_record(std::uint32_t writer, std::uint32_t thread,
                                        std::uint64_t counter, std::size_t filler) {
  std::vector<std::uint8_t> bytes(kStressHead + filler + 8);
  std::memcpy(bytes.data(), &writer, 4);
  std::memcpy(bytes.data() + 4, &thread, 4);
  std::memcpy(bytes.data() + 8, &counter, 8);
  for (std::size_t i = 0; i < filler; ++i) {
    bytes[kStressHead + i] = static_cast<std::uint8_t>(counter * 31 + i);
  }
  const std::uint64_t sum = checksum_of(bytes.data(), kStressHead + filler);
  std::memcpy(bytes.data() + kStressHead + filler, &sum, 8);
  return bytes;
}

std::string write_from_child(const std::string& name, std::uint32_t writer) {
  auto segment = ShmSegment::create_or_open(name, 0, false);
  if (!segment) return "open: " + segment.error().to_string();
  const RingBufferWriter ring(segment->ring());
  std::vector<std::thread> threads;
  std::atomic<std::uint64_t> refused{0};
  for (std::uint32_t t = 0; t < kStressThreads; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 random(writer * 100 + t);
      for (std::uint64_t counter = 0; counter < kStressRecordsPerThread; ++counter) {
        const auto bytes = stress_record(writer, t, counter, random() % 400);
        if (!ring.write(bytes)) refused.fetch_add(1);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  return refused.load() == kStressThreads * kStressRecordsPerThread ? "nothing written" : "ok";
}

struct WriterProcesses {
  std::vector<pid_t> pids;
  std::vector<int> go;  // one byte on it starts the writer
};

// Two writer processes, each waiting for its go byte; each exits 0 when its threads wrote.
WriterProcesses fork_writers(const std::string& name) {
  WriterProcesses out;
  for (std::uint32_t writer = 1; writer <= 2; ++writer) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return out;
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(pipe_fds[1]);
      char go = 0;
      const bool started = ::read(pipe_fds[0], &go, 1) == 1;
      ::_exit(started && write_from_child(name, writer) == "ok" ? 0 : 1);
    }
    ::close(pipe_fds[0]);
    if (pid < 0) {
      ::close(pipe_fds[1]);
      return out;
    }
    out.pids.push_back(pid);
    out.go.push_back(pipe_fds[1]);
  }
  return out;
}

// The child's exit code, or -1 after killing it when it took longer than `limit`.
int wait_bounded(pid_t pid, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct ReaderTally {
  std::uint64_t records = 0;
  std::uint64_t torn = 0;
  std::uint64_t out_of_order = 0;
  std::uint64_t missed = 0;
};

TEST(ShmRingStressTest, WritersInTwoProcessesNeverHandAReaderATornRecord) {
  const std::string name = "zorvane_test_stress_" + std::to_string(::getpid());
  auto segment = ShmSegment::create_or_open(name, 65536, true);
  ASSERT_TRUE(segment) << segment.error().to_string();
  // Forked before this process starts any thread of its own, so no child inherits a lock held
  // by a thread that is not there.
  const WriterProcesses writers = fork_writers(name);
  ASSERT_EQ(writers.pids.size(), 2u);
  std::atomic<int> writers_done{0};
  std::atomic<int> readers_running{0};
  std::vector<ReaderTally> tallies(2);
  std::vector<std::thread> readers;
  for (ReaderTally& tally : tallies) {
    readers.emplace_back([&, reader = RingBufferReader(segment->ring())]() mutable {
      std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint64_t> next_counter;
      std::vector<std::uint8_t> out(kMaxRingPayload);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      readers_running.fetch_add(1);
      while (std::chrono::steady_clock::now() < deadline) {
        const bool finishing = writers_done.load() == 2;
        auto read = reader.read(out);
        if (!read || !*read) {
          if (finishing) return;
          continue;
        }
        ++tally.records;
        tally.missed += (*read)->missed;
        const std::size_t length = (*read)->length;
        std::uint64_t sum = 0;
        if (length < kStressHead + 8) {
          ++tally.torn;
          continue;
        }
        std::memcpy(&sum, out.data() + length - 8, 8);
        if (sum != checksum_of(out.data(), length - 8)) {
          ++tally.torn;
          continue;
        }
        std::uint32_t writer = 0, thread = 0;
        std::uint64_t counter = 0;
        std::memcpy(&writer, out.data(), 4);
        std::memcpy(&thread, out.data() + 4, 4);
        std::memcpy(&counter, out.data() + 8, 8);
        auto [slot, fresh] = next_counter.try_emplace({writer, thread}, 0);
        if (counter < slot->second) ++tally.out_of_order;
        slot->second = counter + 1;
      }
    });
  }
  // Both writers are let go together, once the readers run: a reader that first gets the
  // processor after the writers are done finds itself overrun and resumes at their end, with
  // nothing read.
  while (readers_running.load() < 2) std::this_thread::yield();
  for (int fd : writers.go) {
    const char go = 1;
    EXPECT_EQ(::write(fd, &go, 1), 1);
    ::close(fd);
  }
  for (std::size_t i = 0; i < writers.pids.size(); ++i) {
    EXPECT_EQ(wait_bounded(writers.pids[i], std::chrono::seconds(60)), 0) << "writer " << i + 1;
    writers_done.fetch_add(1);
  }
  for (auto& reader : readers) reader.join();
  for (const ReaderTally& tally : tallies) {
    EXPECT_GT(tally.records, 0u);
    EXPECT_EQ(tally.torn, 0u) << "of " << tally.records << " records";
    EXPECT_EQ(tally.out_of_order, 0u);
  }
  std::string summary;
  for (const ReaderTally& tally : tallies) {
    summary +=
        std::to_string(tally.records) + " read, " + std::to_string(tally.missed) + " missed; ";
  }
  RecordProperty("readers", summary);
  segment = tl::unexpected(IoError(IoErrorKind::Other, "released"));
  ::shm_unlink(("/" + name).c_str());
}

}  // namespace
}  // namespace zorvane::rtps::transport::shm
