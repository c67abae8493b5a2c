// Arbitrary bytes as the image of a shared-memory segment (ring header and data area), as a
// foreign or broken program may leave it: the open-time check, then readers walking the ring
// from where the header says. No read may leave the image nor loop without end.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "rtps/transport/shm/ring_buffer.hpp"

namespace {

using namespace zorvane::rtps::transport::shm;

template <class T>
T header_field(const std::uint8_t* image, std::size_t offset) {
  T value;
  std::memcpy(&value, image + offset, sizeof value);
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A mapping is page-aligned; the ring's atomics need 8-byte alignment.
  std::vector<std::uint64_t> words((size + 7) / 8, 0);
  if (size > 0) std::memcpy(words.data(), data, size);
  const std::span<std::uint8_t> image(reinterpret_cast<std::uint8_t*>(words.data()), size);
  auto ring = validate_ring(image);
  if (!ring) return 0;
  std::vector<std::uint8_t> out(kMaxRingPayload);
  const auto published = header_field<std::uint64_t>(image.data(), 24);
  // From the published position back by as many bytes as the reserved word says, and from the
  // write position.
  const std::uint64_t starts[] = {
      published - header_field<std::uint32_t>(image.data(), 44) % (ring->capacity + 1),
      header_field<std::uint64_t>(image.data(), 16)};
  for (const std::uint64_t start : starts) {
    RingBufferReader reader(*ring, start);
    for (int i = 0; i < 64; ++i) {
      auto read = reader.read(out);
      if (read && !*read) break;
    }
  }
  return 0;
}
