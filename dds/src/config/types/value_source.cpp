/*
 * Keeps the call order and nesting that all sources share, while subclasses do the actual reading
 * through `read_head`, `read_key` and `read_element`. A head held in `peeked_` must be taken with
 * `next` before a container is walked further; breaking that order is fatal rather than a read
 * error. `depth_` and `object_at_` act as a stack telling whether the innermost container is a
 * map.
 */
#include "config/types/value_source.hpp"

#include <utility>

#include "fatal.hpp"

namespace zorvane::config::types {

std::optional<std::int64_t> ValueHead::integer_within(std::int64_t min, std::int64_t max) const {
  if (kind != ValueKind::Integer) return std::nullopt;
  if (negative) {
    // -magnitude >= min, without overflow when magnitude is 2^63.
    if (min >= 0 || magnitude - 1 > static_cast<std::uint64_t>(-(min + 1))) return std::nullopt;
    // Negating in two steps keeps the lowest value in range: for magnitude 2^63, -(2^63 - 1) - 1
    // is -2^63, whereas 2^63 itself does not fit the signed type.
    return -static_cast<std::int64_t>(magnitude - 1) - 1;
  }
  // A negative `max` is refused first, since its cast to unsigned would become a huge bound.
  // Passing this line also makes the signed casts below fit.
  if (max < 0 || magnitude > static_cast<std::uint64_t>(max)) return std::nullopt;
  if (static_cast<std::int64_t>(magnitude) < min) return std::nullopt;
  return static_cast<std::int64_t>(magnitude);
}

ReadResult<ValueHead> ValueSource::next() {
  if (peeked_) return *std::exchange(peeked_, std::nullopt);
  return read_head();
}

ReadResult<const ValueHead*> ValueSource::peek() {
  if (!peeked_) {
    auto head = read_head();
    if (!head) return tl::unexpected(std::move(head.error()));
    peeked_ = *head;
  }
  return &*peeked_;
}

ReadResult<std::optional<std::string_view>> ValueSource::next_key() {
  if (peeked_ || !in_object()) zorvane::fatal("configuration reader asked for a key out of a map");
  return read_key();
}

ReadResult<bool> ValueSource::next_element() {
  if (peeked_ || depth_ == 0 || object_at_[depth_]) {
    zorvane::fatal("configuration reader asked for an element out of a sequence");
  }
  return read_element();
}

ReadStatus ValueSource::skip() {
  auto head = next();
  if (!head) return tl::unexpected(std::move(head.error()));
  // `next` has already entered the container, so `finish` only has to walk out of it.
  if (head->kind == ValueKind::Object || head->kind == ValueKind::Array) return finish();
  return {};
}

ReadStatus ValueSource::finish(Sink* sink) {
  if (peeked_ || depth_ == 0) zorvane::fatal("configuration reader finished no container");
  // A loop, not recursion: a skipped or buffered value may nest as deep as `enter` lets it.
  const std::size_t outer = depth_ - 1;
  // Reading a nested head raises `depth_` and reaching a container's end lowers it. After the
  // opening of [1,[2]] is taken, the depth goes 1, 2, 1, 0 and the sink gets 1, an array head, 2
  // and two ends.
  while (depth_ > outer) {
    bool more = false;
    if (object_at_[depth_]) {
      auto key = read_key();
      if (!key) return tl::unexpected(std::move(key.error()));
      if (*key && sink) sink->key(**key);
      more = key->has_value();
    } else {
      auto element = read_element();
      if (!element) return tl::unexpected(std::move(element.error()));
      more = *element;
    }
    if (!more) {
      if (sink) sink->end();
      continue;
    }
    auto head = read_head();
    if (!head) return tl::unexpected(std::move(head.error()));
    if (sink) sink->head(*head);
  }
  return {};
}

ReadStatus ValueSource::enter(ValueKind container) {
  // Depth 128 is still allowed and the 129th container is refused before the count changes. Slots
  // are used from index 1, hence the bitset's extra bit.
  if (depth_ == kMaxNesting) {
    return read_error(ReadErrorKind::TooDeep,
                      "recursion limit exceeded: values nest deeper than 128 levels");
  }
  ++depth_;
  object_at_[depth_] = container == ValueKind::Object;
  return {};
}

}  // namespace zorvane::config::types
