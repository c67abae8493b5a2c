// Feeds arbitrary bytes to a TCP connection's frame reader in arbitrary pieces: the first four
// bytes choose the piece sizes (a size of 0 stands for "nothing now", which ends the pass), the
// rest is the stream. Every frame handed out must be a whole, valid frame within the 65,544-byte
// bound, and the frames must be the stream's leading bytes, in order.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "rtps/transport/tcp/frame_reader.hpp"

namespace {

using namespace zorvane::rtps::transport;

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::uint8_t* chunks = data;
  const std::uint8_t* stream = data + 4;
  const std::size_t length = size - 4;
  std::size_t at = 0;
  std::size_t next = 0;
  const tcp::FrameReader::ReadSome read =
      [&](std::span<std::uint8_t> out) -> IoResult<std::size_t> {
    check(!out.empty());
    const std::size_t chunk = chunks[next++ % 4];
    if (chunk == 0) return io_fail(IoErrorKind::WouldBlock, "nothing now");
    const std::size_t n = std::min({chunk, out.size(), length - at});
    std::memcpy(out.data(), stream + at, n);
    at += n;
    return n;
  };
  tcp::FrameReader reader(tcp::TcpBufferPool::create());
  std::vector<zorvane::serialize::SharedBytes> frames;
  std::size_t checked = 0;
  std::size_t consumed = 0;
  if (std::all_of(chunks, chunks + 4, [](std::uint8_t c) { return c == 0; })) return 0;
  // A pass ends on "nothing now" at the latest after four reads, and every four reads take a
  // byte or reach the end of the stream, where a read gives 0 and the reader stops: the bound
  // is never reached.
  const std::size_t passes = 4 * (length + 2);
  for (std::size_t pass = 0; pass < passes; ++pass) {
    auto outcome = reader.read_frames(read, frames);
    for (; checked < frames.size(); ++checked) {
      const auto& frame = frames[checked];
      check(frame.size() >= tcp::kFrameHeaderSize && frame.size() <= tcp::kMaxFrameSize);
      check(std::memcmp(frame.data(), "RTPS", 4) == 0 && frame[20] == 0x80);
      check(consumed + frame.size() <= length);
      check(std::memcmp(frame.data(), stream + consumed, frame.size()) == 0);
      consumed += frame.size();
    }
    if (!outcome || *outcome == tcp::FrameReader::Outcome::PeerClosed) return 0;
  }
  check(false);
  return 0;
}
