/* The long messages of the peers' size mode (--size): a text of letters that depends on the
 * sample id and on each byte's offset, so that a reader finds wrong bytes, a fragment put in the
 * wrong place or another sample's fragment. Plain C, shared by discovery_peer and the other
 * products' peers in interop/. */
#ifndef ZORVANE_TOOLS_SIZED_MESSAGE_H
#define ZORVANE_TOOLS_SIZED_MESSAGE_H

#include <stddef.h>
#include <stdint.h>

/* The letter at `offset` of sample `id`'s message: an integer hash of both, not periodic in the
 * offset, so no shift of a fragment maps onto the same letters. */
static inline char sized_message_char(uint32_t id, uint32_t offset) {
  uint32_t h = offset * 0x9E3779B9u + id * 0x85EBCA6Bu;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return (char)('a' + h % 26u);
}

/* Writes the `size` letters of sample `id`'s message into `text` (no terminator). */
static inline void sized_message_fill(uint32_t id, char* text, size_t size) {
  for (size_t i = 0; i < size; i++) text[i] = sized_message_char(id, (uint32_t)i);
}

/* The offset of the first letter of `text` that differs from sample `id`'s message; `size`
 * when all are right. */
static inline size_t sized_message_first_bad(uint32_t id, const char* text, size_t size) {
  for (size_t i = 0; i < size; i++) {
    if (text[i] != sized_message_char(id, (uint32_t)i)) return i;
  }
  return size;
}

#endif
