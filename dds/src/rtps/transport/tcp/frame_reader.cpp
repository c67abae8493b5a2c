/*
 * Assembles frames from a byte source that may deliver any number of bytes at a time. Each loop
 * step asks for exactly the rest of the header or of the body, so no read crosses a frame
 * boundary. The fields keep the progress, and a later call resumes from them.
 */
#include "rtps/transport/tcp/frame_reader.hpp"

#include <cstring>

namespace zorvane::rtps::transport::tcp {

IoResult<FrameReader::Outcome> FrameReader::read_frames(
    const ReadSome& read, std::vector<serialize::SharedBytes>& frames) {
  std::size_t completed = 0;
  while (completed < kMaxFramesPerPass) {
    const bool in_header = !body_;
    const std::span<std::uint8_t> target =
        in_header ? std::span<std::uint8_t>(header_).subspan(header_count_)
                  : body_->span().subspan(body_count_);
    auto got = read(target);
    if (!got) {
      if (got.error().kind() == IoErrorKind::Interrupted) continue;
      if (got.error().kind() == IoErrorKind::WouldBlock) return Outcome::WouldBlock;
      return tl::unexpected(std::move(got.error()));
    }
    const std::size_t n = std::min(*got, target.size());
    if (n == 0) {
      // header_count_ stays at 28 while the body is read, so zero here means no byte of a new
      // frame has arrived.
      if (header_count_ == 0) return Outcome::PeerClosed;
      return io_fail(IoErrorKind::UnexpectedEof, in_header ? "TCP stream closed in the frame header"
                                                           : "TCP stream closed in the frame body");
    }
    if (in_header) {
      header_count_ += n;
      if (header_count_ < kFrameHeaderSize) continue;
      auto length = validate_frame_header(header_);
      if (!length) return tl::unexpected(IoError(std::move(length.error())));
      body_ = pool_->acquire(*length);
      std::memcpy(body_->data(), header_.data(), kFrameHeaderSize);
      body_count_ = kFrameHeaderSize;
    } else {
      body_count_ += n;
    }
    // Checked after the header too: a 28-byte frame is complete at once, and a further read into
    // its empty remainder would return 0 and look like the end of the stream.
    if (body_ && body_count_ == body_->size()) {
      frames.push_back(std::move(*body_).into_shared());
      body_.reset();
      body_count_ = 0;
      header_count_ = 0;
      ++completed;
    }
  }
  return Outcome::Yield;
}

}  // namespace zorvane::rtps::transport::tcp
