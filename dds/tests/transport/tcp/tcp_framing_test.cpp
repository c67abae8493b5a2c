// The TCP frame byte by byte, the checks of a received header, the frame reader over streams
// cut in every way, the frame buffer pool and the in-process queue's bounds.
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rtps/transport/tcp/buffer_pool.hpp"
#include "rtps/transport/tcp/frame_reader.hpp"
#include "rtps/transport/tcp/framing.hpp"
#include "rtps/transport/tcp/intra_participant_queue.hpp"

namespace zorvane::rtps::transport::tcp {
namespace {

using Bytes = std::vector<std::uint8_t>;

// An RTPS message of `length` bytes: the header, then the byte pattern 0, 1, 2, ...
Bytes rtps_message(std::size_t length) {
  // The vector starts zeroed and the copy below takes at most 8 bytes, which leaves out the
  // literal's terminating null and keeps lengths under 8 within bounds.
  Bytes message(length);
  const char header[] = "RTPS\x02\x04\x01\x0f";
  std::memcpy(message.data(), header, std::min<std::size_t>(8, length));
  // From index 8 on, each byte is its own index modulo 256 (index 256 holds 0 again), so a shifted
  // or lost byte shows up in a comparison.
  for (std::size_t i = 8; i < length; ++i) message[i] = static_cast<std::uint8_t>(i);
  return message;
}

// The frame is 8 bytes longer than the message: `framed(20)` has 28 bytes and `framed(300)` has
// 308. The check is an EXPECT because ASSERT can only be used in functions returning void.
Bytes framed(std::size_t length) {
  Bytes frame;
  EXPECT_TRUE(encode_frame(rtps_message(length), frame));
  return frame;
}

// The length submessage is inserted behind the 20-byte RTPS header, not put in front of the
// message. The first message is a bare header, so the submessage ends its frame; the second has 80
// more bytes that must follow it.
TEST(TcpFramingTest, EncodesTheLengthSubmessageAfterTheHeader) {
  const Bytes message = rtps_message(20);
  Bytes frame;
  ASSERT_TRUE(encode_frame(message, frame));
  ASSERT_EQ(frame.size(), 28u);
  EXPECT_TRUE(std::equal(message.begin(), message.end(), frame.begin()));
  // Submessage id 0x80, flags 0x01 for little endian, a body of 4 bytes, then 0x1c = 28: the
  // length counts the whole frame, including the header and this submessage itself.
  EXPECT_EQ(Bytes(frame.begin() + 20, frame.end()),
            (Bytes{0x80, 0x01, 0x04, 0x00, 0x1c, 0x00, 0x00, 0x00}));

  const Bytes longer = rtps_message(100);
  Bytes longer_frame = {0xaa};  // appended after what is there
  ASSERT_TRUE(encode_frame(longer, longer_frame));
  ASSERT_EQ(longer_frame.size(), 1u + 108u);
  // Offset 29 is the 1 byte already there, plus 20 for the header and 8 for the length submessage.
  // The rest of the message, from its byte 20, must continue there.
  EXPECT_TRUE(std::equal(longer.begin() + 20, longer.end(), longer_frame.begin() + 29));
}

// The upper limit applies to the message before framing: 65536 bytes pass and make a frame of
// 65544, and one byte more is refused. The lower limit is the 20-byte header, so 19 is the largest
// length that is too short.
TEST(TcpFramingTest, EncoderLimits) {
  struct Case {
    std::size_t length;
    std::optional<TransportError> error;
  };
  const Case cases[] = {
      {65536, std::nullopt},
      {65537, TransportError{TransportErrorCode::TcpFrameTooLarge,
                             "payload too large: 65537 bytes (max: 65536 bytes)"}},
      {19, TransportError{TransportErrorCode::TcpFrameInvalidLength,
                          "message shorter than an RTPS header: 19 bytes"}},
  };
  for (const Case& c : cases) {
    Bytes out;
    const auto encoded = encode_frame(rtps_message(c.length), out);
    if (c.error) {
      // Must stop the test here, because `error()` may only be read when there is no value.
      ASSERT_FALSE(encoded) << c.length;
      EXPECT_EQ(encoded.error(), *c.error);
      // A refused message leaves nothing half written in the output, which matters because the
      // encoder appends to a buffer that may already hold other data.
      EXPECT_TRUE(out.empty());
    } else {
      EXPECT_TRUE(encoded) << c.length;
      EXPECT_EQ(out.size(), c.length + 8);
    }
  }
}

// Each row damages one valid 28-byte frame start and compares either the total frame length or the
// exact error. The length returned includes the 28 bytes already read.
TEST(TcpFramingTest, HeaderChecks) {
  struct Case {
    std::string name;
    std::function<void(Bytes&)> change;
    tl::expected<std::uint32_t, TransportError> expected;
  };
  // Writes the four length bytes at offsets 24 to 27, lowest first, to agree with the
  // little-endian flag that the encoder left in byte 21. For 27 they become 1b 00 00 00.
  const auto length_le = [](std::uint32_t n) {
    return [n](Bytes& h) {
      for (int i = 0; i < 4; ++i) h[24 + i] = static_cast<std::uint8_t>(n >> (8 * i));
    };
  };
  const Case cases[] = {
      {"valid", [](Bytes&) {}, 28u},
      {"not rtps", [](Bytes& h) { std::memcpy(h.data(), "HTTP", 4); },
       tl::unexpected(TransportError{TransportErrorCode::TcpFrameInvalidMagic,
                                     "stream is not RTPS: [48, 54, 54, 50]"})},
      {"other submessage first", [](Bytes& h) { h[20] = 0x15; },
       tl::unexpected(TransportError{TransportErrorCode::TcpFrameMissingMsgLen,
                                     "leading submessage is 0x15"})},
      {"big endian",
       [](Bytes& h) {
         // With the lowest flag bit cleared the length is read highest byte first, so the same 28
         // has to be stored as 00 00 00 1c.
         h[21] = 0x00;
         h[24] = 0;
         h[25] = 0;
         h[26] = 0;
         h[27] = 0x1c;
       },
       28u},
      {"too short", length_le(27),
       tl::unexpected(TransportError{TransportErrorCode::TcpFrameInvalidLength,
                                     "message too short: 27 bytes (minimum 28)"})},
      {"too large", length_le(65545),
       tl::unexpected(TransportError{TransportErrorCode::TcpFrameTooLarge,
                                     "payload too large: 65537 bytes (max: 65536 bytes)"})},
      {"largest", length_le(65544), 65544u},
  };
  for (const Case& c : cases) {
    // A 20-byte message gives exactly the 28 bytes that the fixed-size span below requires. The
    // frame is made anew for each row, so changes do not add up. In the two rows about the upper
    // limit the error counts the payload: 65545 - 8 = 65537 is refused, while 65544 - 8 = 65536 is
    // accepted.
    Bytes header = framed(20);
    c.change(header);
    const auto got = validate_frame_header(std::span<const std::uint8_t, 28>(header.data(), 28));
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

// A byte source that hands out `stream` in the given chunk sizes (cycled), then would block or
// ends.
class ChunkedSource {
 public:
  // `chunks` must not be empty, since its size is the divisor when the next chunk is picked. A
  // chunk of 0 would return 0 bytes, which a reader takes for the end of the stream.
  ChunkedSource(Bytes stream, std::vector<std::size_t> chunks, bool ends)
      : stream_(std::move(stream)), chunks_(std::move(chunks)), ends_(ends) {}

  IoResult<std::size_t> operator()(std::span<std::uint8_t> out) {
    // Once all bytes are out, the answer is 0, like a socket whose peer closed, or a WouldBlock
    // failure, like a non-blocking socket with nothing to read. `ends_` chooses between them.
    if (at_ == stream_.size()) {
      if (ends_) return 0;
      return io_fail(IoErrorKind::WouldBlock, "would block");
    }
    const std::size_t chunk = chunks_[next_++ % chunks_.size()];
    // A read is cut by the chunk, by the caller's space and by what is left, whichever is
    // smallest. With chunks {7, 3} the calls give at most 7, 3, 7, 3 bytes and so on.
    const std::size_t n = std::min({chunk, out.size(), stream_.size() - at_});
    std::memcpy(out.data(), stream_.data() + at_, n);
    at_ += n;
    return n;
  }

 private:
  Bytes stream_;
  std::vector<std::size_t> chunks_;
  bool ends_;
  std::size_t at_ = 0;
  std::size_t next_ = 0;
};

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The two frames have 28 and 308 bytes, 336 in all. The cuts include single bytes, everything at
// once, and {27, 1, 400}, which stops one byte short of the first header and then completes it.
// The first frame is only a header, so it must be delivered without waiting for a body.
TEST(TcpFrameReaderTest, AssemblesFramesHoweverTheStreamIsCut) {
  const Bytes first = framed(20);
  const Bytes second = framed(300);
  const Bytes stream = concat({first, second});
  for (const std::vector<std::size_t>& chunks :
       {std::vector<std::size_t>{1}, {7, 3}, {stream.size()}, {27, 1, 400}}) {
    FrameReader reader(TcpBufferPool::create());
    ChunkedSource source(stream, chunks, false);
    std::vector<serialize::SharedBytes> frames;
    // `std::ref` passes the source itself and not a copy, so its read position lives on in this
    // object.
    const auto outcome = reader.read_frames(std::ref(source), frames);
    ASSERT_TRUE(outcome);
    // The source's WouldBlock failure becomes a normal outcome here: running out of data for now
    // is no error.
    EXPECT_EQ(*outcome, FrameReader::Outcome::WouldBlock);
    ASSERT_EQ(frames.size(), 2u) << chunks[0];
    EXPECT_EQ(Bytes(frames[0].begin(), frames[0].end()), first);
    EXPECT_EQ(Bytes(frames[1].begin(), frames[1].end()), second);
    EXPECT_FALSE(reader.mid_frame());
  }
}

// The reader keeps an unfinished frame between calls. Of the 108 bytes the first pass gets 50, the
// 28 of the header and 22 of the body; the second source starts at byte 50 with the other 58, so
// nothing may be asked for again.
TEST(TcpFrameReaderTest, PartialFramesWaitForTheNextPass) {
  const Bytes frame = framed(100);
  FrameReader reader(TcpBufferPool::create());
  std::vector<serialize::SharedBytes> frames;
  ChunkedSource head(Bytes(frame.begin(), frame.begin() + 50), {50}, false);
  ASSERT_EQ(reader.read_frames(std::ref(head), frames), FrameReader::Outcome::WouldBlock);
  EXPECT_TRUE(frames.empty());
  EXPECT_TRUE(reader.mid_frame());
  ChunkedSource rest(Bytes(frame.begin() + 50, frame.end()), {1000}, false);
  ASSERT_EQ(reader.read_frames(std::ref(rest), frames), FrameReader::Outcome::WouldBlock);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(Bytes(frames[0].begin(), frames[0].end()), frame);
}

TEST(TcpFrameReaderTest, EndsAndFailuresKeepTheFramesCompletedBefore) {
  const Bytes good = framed(40);
  Bytes bad = framed(40);
  // 'X' is 0x58, the first byte listed in the expected error.
  bad[0] = 'X';
  struct Case {
    std::string name;
    Bytes stream;
    tl::expected<FrameReader::Outcome, IoError> expected;
  };
  // A good frame has 48 bytes. Ten bytes of the next one end inside its 28-byte header, and thirty
  // end two bytes into its body. An end exactly between frames is the outcome PeerClosed, not an
  // error. After the bad magic the last good frame is not delivered: the reader does not search
  // for a new frame start.
  const Case cases[] = {
      {"closed between frames", good, FrameReader::Outcome::PeerClosed},
      {"closed in the header", concat({good, Bytes(good.begin(), good.begin() + 10)}),
       tl::unexpected(
           IoError(IoErrorKind::UnexpectedEof, "TCP stream closed in the frame header"))},
      {"closed in the body", concat({good, Bytes(good.begin(), good.begin() + 30)}),
       tl::unexpected(IoError(IoErrorKind::UnexpectedEof, "TCP stream closed in the frame body"))},
      {"bad magic", concat({good, bad, good}),
       tl::unexpected(IoError(TransportError{TransportErrorCode::TcpFrameInvalidMagic,
                                             "stream is not RTPS: [58, 54, 50, 53]"}))},
  };
  for (const Case& c : cases) {
    FrameReader reader(TcpBufferPool::create());
    ChunkedSource source(c.stream, {9}, true);
    std::vector<serialize::SharedBytes> frames;
    EXPECT_EQ(reader.read_frames(std::ref(source), frames), c.expected) << c.name;
    // Frames are handed over through the output vector even when the call itself fails, so a
    // caller has to process them before it acts on the error.
    ASSERT_EQ(frames.size(), 1u) << c.name;
    EXPECT_EQ(Bytes(frames[0].begin(), frames[0].end()), good) << c.name;
  }
}

// A busy stream is cut off after `kMaxFramesPerPass` frames with Yield, although the source still
// has data. The caller must then call again without waiting for new input. The second pass appends
// the last 3 frames to the same vector, which the reader does not clear.
TEST(TcpFrameReaderTest, OnePassTakesABoundedShare) {
  Bytes stream;
  for (std::size_t i = 0; i < FrameReader::kMaxFramesPerPass + 3; ++i) {
    const Bytes frame = framed(20);
    stream.insert(stream.end(), frame.begin(), frame.end());
  }
  FrameReader reader(TcpBufferPool::create());
  ChunkedSource source(stream, {4096}, false);
  std::vector<serialize::SharedBytes> frames;
  EXPECT_EQ(reader.read_frames(std::ref(source), frames), FrameReader::Outcome::Yield);
  EXPECT_EQ(frames.size(), FrameReader::kMaxFramesPerPass);
  EXPECT_EQ(reader.read_frames(std::ref(source), frames), FrameReader::Outcome::WouldBlock);
  EXPECT_EQ(frames.size(), FrameReader::kMaxFramesPerPass + 3);
}

// Fills `pool` with idle buffers of the given capacities, in order.
void fill_pool(const std::shared_ptr<TcpBufferPool>& pool, std::vector<std::size_t> capacities) {
  // `reserve` sets the capacity and leaves the size at 0, which is enough because the pool chooses
  // by capacity. The order counts, since the tests compare `idle_capacities()` as a sequence.
  for (std::size_t capacity : capacities) {
    Bytes bytes;
    bytes.reserve(capacity);
    pool->give_back(std::move(bytes));
  }
}

TEST(TcpBufferPoolTest, BestFitThenGrowThenBound) {
  auto pool = TcpBufferPool::create();
  // The 4096 buffer comes first, so a first-fit search would choose it for 100 bytes; best fit has
  // to pass it over for a 128.
  fill_pool(pool, {4096, 128, 128});
  {
    PooledBuffer buffer = pool->acquire(100);
    EXPECT_EQ(buffer.size(), 100u);
    EXPECT_EQ(buffer.capacity(), 128u);
    EXPECT_EQ(std::count(buffer.data(), buffer.data() + 100, 0), 100);
    // The first 128 was taken; the last idle buffer moved into its place.
    EXPECT_EQ(pool->idle_capacities(), (std::vector<std::size_t>{4096, 128}));
    buffer.data()[0] = 7;
  }
  // Leaving the block destroyed the buffer, which returned it to the end of the idle list.
  EXPECT_EQ(pool->idle_capacities(), (std::vector<std::size_t>{4096, 128, 128}));
  // Reused buffers come back zeroed.
  EXPECT_EQ(pool->acquire(100).data()[0], 0);

  // No idle buffer is large enough for 1000 bytes, so the one of 64 is taken and grown. The idle
  // list is therefore empty meanwhile and holds a single, larger buffer afterwards.
  auto small = TcpBufferPool::create();
  fill_pool(small, {64});
  {
    PooledBuffer grown = small->acquire(1000);
    EXPECT_EQ(grown.size(), 1000u);
    EXPECT_TRUE(small->idle_capacities().empty());
  }
  EXPECT_EQ(small->idle_capacities().size(), 1u);
  EXPECT_GE(small->idle_capacities()[0], 1000u);

  // The pool keeps at most 16 idle buffers. The 17th given back is let go and the count stays at
  // 16.
  auto full = TcpBufferPool::create();
  fill_pool(full, std::vector<std::size_t>(16, 32));
  fill_pool(full, {32});
  EXPECT_EQ(full->idle_capacities().size(), 16u);
}

// The pooled buffer belongs to all the views of it together. Dropping `bytes` first must not
// return it, as the slice still reads from it; dropping the slice does. The slice covers bytes 4
// to 7, so its index 1 is byte 5, where the 9 was written.
TEST(TcpBufferPoolTest, SharedBytesReturnTheBufferWithTheirLastSlice) {
  auto pool = TcpBufferPool::create();
  PooledBuffer buffer = pool->acquire(64);
  buffer.data()[5] = 9;
  serialize::SharedBytes bytes = std::move(buffer).into_shared();
  serialize::SharedBytes slice = bytes.slice(4, 4);
  bytes = {};
  EXPECT_TRUE(pool->idle_capacities().empty());
  EXPECT_EQ(slice[1], 9);
  slice = {};
  EXPECT_EQ(pool->idle_capacities().size(), 1u);
}

const common::SocketAddress kOwn = common::SocketAddressV4{{127, 0, 0, 1}, 7400};

// A push has three results: true when the queue took charge of the message, false when the traffic
// class is not one it carries, and an error when it is full. False leaves the queue untouched, so
// the caller can still send the message another way.
TEST(IntraParticipantQueueTest, CarriesOnlyUserDataAndKeepsItsByteCount) {
  IntraParticipantQueue queue;
  const Bytes message = rtps_message(40);
  EXPECT_EQ(queue.push(kOwn, TrafficClass::Discovery, message), false);
  EXPECT_EQ(queue.size(), 0u);
  EXPECT_EQ(queue.push(kOwn, TrafficClass::UserData, message), true);
  EXPECT_EQ(queue.queued_bytes(), 40u);
  auto item = queue.try_pop();
  ASSERT_TRUE(item);
  EXPECT_EQ(item->destination, kOwn);
  EXPECT_EQ(Bytes(item->bytes.begin(), item->bytes.end()), message);
  EXPECT_EQ(queue.queued_bytes(), 0u);
  EXPECT_FALSE(queue.try_pop());
}

TEST(IntraParticipantQueueTest, ByteCapAndCountBackstop) {
  IntraParticipantQueue queue;
  // Raises only the counter, so the cap of 67108864 bytes (64 MiB) is reached without allocating
  // that much. 67108000 + 1000 = 67109000 is over it and refused without being counted; 67108000 +
  // 864 meets it exactly and is accepted.
  queue.add_queued_bytes_for_test(67108000);
  const auto over = queue.push(kOwn, TrafficClass::UserData, Bytes(1000));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().transport_error(),
            (TransportError{TransportErrorCode::TcpChannelFull,
                            "intra-participant queue over byte cap, dropped a 1000 byte frame"}));
  EXPECT_EQ(queue.queued_bytes(), 67108000u);
  EXPECT_EQ(queue.push(kOwn, TrafficClass::UserData, Bytes(864)), true);
  EXPECT_EQ(queue.queued_bytes(), 67108864u);

  // One-byte items make the number of items the limit that is met first, not the bytes.
  IntraParticipantQueue counted;
  const Bytes small(1);
  for (std::size_t i = 0; i < IntraParticipantQueue::kMaxItems; ++i) {
    ASSERT_TRUE(counted.push(kOwn, TrafficClass::UserData, small));
  }
  const std::uint64_t before = counted.queued_bytes();
  const auto backstop = counted.push(kOwn, TrafficClass::UserData, Bytes(20));
  ASSERT_FALSE(backstop);
  EXPECT_EQ(backstop.error().transport_error()->message,
            "intra-participant queue over count backstop, dropped a 20 byte frame");
  EXPECT_EQ(counted.queued_bytes(), before);
}

// Closing discards what is queued and resets the byte count. Later pushes still return true, so a
// sender sees no error during a shut-down, but nothing is stored.
TEST(IntraParticipantQueueTest, PushesAfterTheConsumerEndedAreDropped) {
  IntraParticipantQueue queue;
  ASSERT_TRUE(queue.push(kOwn, TrafficClass::UserData, Bytes(30)));
  queue.close_receiver();
  EXPECT_EQ(queue.queued_bytes(), 0u);
  EXPECT_EQ(queue.push(kOwn, TrafficClass::UserData, Bytes(30)), true);
  EXPECT_EQ(queue.queued_bytes(), 0u);
  EXPECT_FALSE(queue.try_pop());
}

TEST(IntraParticipantQueueTest, APushWakesTheConsumer) {
  IntraParticipantQueue queue;
  auto waker = utils::threads::WakeupEvent::create();
  ASSERT_TRUE(waker);
  queue.set_waker(*waker);
  ASSERT_TRUE(queue.push(kOwn, TrafficClass::UserData, Bytes(20)));
  // The push came before the wait, so the event has to remember the signal. The 1000 ms are only
  // an upper bound for a wake-up that fails to come.
  EXPECT_EQ((*waker)->wait(std::chrono::milliseconds(1000)), true);
}

}  // namespace
}  // namespace zorvane::rtps::transport::tcp
