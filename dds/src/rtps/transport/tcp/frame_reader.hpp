#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "rtps/transport/io_error.hpp"
#include "rtps/transport/tcp/buffer_pool.hpp"
#include "rtps/transport/tcp/framing.hpp"
#include "serialize/shared_bytes.hpp"

namespace zorvane::rtps::transport::tcp {

// Cuts one connection's byte stream into frames: a 28-byte header checked as it completes,
// then a body read straight into a pooled buffer of exactly the frame's length. A partial
// header or body waits here between reads. Used by one thread; holds no socket, so it is
// driven by any source of bytes.
class FrameReader {
 public:
  // Reads into `out`: the count read (0 at the end of the stream) or an error, `WouldBlock`
  // when nothing is there now.
  using ReadSome = std::function<IoResult<std::size_t>(std::span<std::uint8_t> out)>;

  enum class Outcome {
    // The source has nothing more for now.
    WouldBlock,
    // The peer ended the stream between two frames.
    PeerClosed,
    // The pass took its share of frames; the source may hold more.
    Yield,
  };

  // How many frames one pass completes at most, so one fast peer cannot hold the thread.
  static constexpr std::size_t kMaxFramesPerPass = 64;

  explicit FrameReader(std::shared_ptr<TcpBufferPool> pool) : pool_(std::move(pool)) {}

  // Reads until the source would block, ends or fails, appending each completed frame (whole,
  // header included) to `frames`, also when the pass then fails. `Interrupted` is retried. The
  // end of the stream inside a frame is `UnexpectedEof` ("TCP stream closed in the frame
  // header" / "... body"); a bad header is its 740-743 error.
  IoResult<Outcome> read_frames(const ReadSome& read, std::vector<serialize::SharedBytes>& frames);

  bool mid_frame() const { return header_count_ > 0; }

 private:
  std::shared_ptr<TcpBufferPool> pool_;
  std::array<std::uint8_t, kFrameHeaderSize> header_{};
  std::size_t header_count_ = 0;
  std::optional<PooledBuffer> body_;
  std::size_t body_count_ = 0;
};

}  // namespace zorvane::rtps::transport::tcp
