#pragma once

// The one interface that every configuration record is read through. A source hands out one
// JSON value at a time, in its order: JSON text in document order with every repeated key, a
// value tree in the order it holds its members, a buffered copy in the order it was taken.
// Readers pull: `next` takes a value's head (a scalar whole, or the opening of a map or a
// sequence), `next_key` and `next_element` walk the open container. Not thread-safe; a source
// is used by one read at a time.

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "config/types/read_error.hpp"

namespace zorvane::config::types {

// How deep maps and sequences may nest, in every source and in skipped and buffered values
// too, so that no document can make reading, buffering or freeing exhaust the stack.
inline constexpr std::size_t kMaxNesting = 128;

enum class ValueKind : std::uint8_t { Null, Bool, Integer, Float, String, Object, Array };

// One value as far as a reader sees it before stepping into it.
struct ValueHead {
  ValueKind kind = ValueKind::Null;
  bool boolean = false;
  // Integer: the sign and the magnitude, so the full range of both 64-bit widths fits; zero
  // is never negative.
  bool negative = false;
  std::uint64_t magnitude = 0;
  // Float: a number written with a fraction or an exponent, or an integer beyond 64 bits.
  double number = 0;
  // String: its decoded bytes, valid until the next call on the source.
  std::string_view text;

  static ValueHead of(ValueKind kind) {
    ValueHead head;
    head.kind = kind;
    return head;
  }
  static ValueHead of_bool(bool value) {
    ValueHead head = of(ValueKind::Bool);
    head.boolean = value;
    return head;
  }
  static ValueHead of_integer(bool negative, std::uint64_t magnitude) {
    ValueHead head = of(ValueKind::Integer);
    head.negative = negative && magnitude != 0;
    head.magnitude = magnitude;
    return head;
  }
  static ValueHead of_float(double number) {
    ValueHead head = of(ValueKind::Float);
    head.number = number;
    return head;
  }
  static ValueHead of_string(std::string_view text) {
    ValueHead head = of(ValueKind::String);
    head.text = text;
    return head;
  }

  // The integer when it lies in [min, max].
  std::optional<std::int64_t> integer_within(std::int64_t min, std::int64_t max) const;
};

class ValueSource {
 public:
  ValueSource() = default;
  ValueSource(const ValueSource&) = delete;
  ValueSource& operator=(const ValueSource&) = delete;
  virtual ~ValueSource() = default;

  // The next value's head; a map or a sequence is entered.
  ReadResult<ValueHead> next();
  // The same head without taking it: the following `next` answers it again.
  ReadResult<const ValueHead*> peek();
  // In an entered map: the next key (its value follows), or none at the map's end.
  ReadResult<std::optional<std::string_view>> next_key();
  // In an entered sequence: whether an element follows; false at the sequence's end.
  ReadResult<bool> next_element();
  // Takes the next value whole, checking its nesting.
  ReadStatus skip();
  // What a walk over a container's rest hands on: each head, key and container end.
  class Sink {
   public:
    virtual void head(const ValueHead& value) = 0;
    virtual void key(std::string_view key) = 0;
    virtual void end() = 0;

   protected:
    ~Sink() = default;
  };
  // Takes the rest of the innermost entered container, handing it to `sink` when given.
  ReadStatus finish(Sink* sink = nullptr);

  // How many containers are entered, and whether the innermost one is a map.
  std::size_t depth() const { return depth_; }
  bool in_object() const { return depth_ > 0 && object_at_[depth_]; }

  // Inside a named entity QoS record a kind may be written {"X": {}} as well as {"X": null}.
  bool empty_object_as_null() const { return empty_object_as_null_; }
  class NamedRecordScope {
   public:
    explicit NamedRecordScope(ValueSource& source)
        : source_(source), before_(source.empty_object_as_null_) {
      source.empty_object_as_null_ = true;
    }
    ~NamedRecordScope() { source_.empty_object_as_null_ = before_; }
    NamedRecordScope(const NamedRecordScope&) = delete;
    NamedRecordScope& operator=(const NamedRecordScope&) = delete;

   private:
    ValueSource& source_;
    bool before_;
  };

 protected:
  // A source reads a head (calling `enter` for a map or a sequence), a key or an element
  // mark (calling `leave` at the container's end).
  virtual ReadResult<ValueHead> read_head() = 0;
  virtual ReadResult<std::optional<std::string_view>> read_key() = 0;
  virtual ReadResult<bool> read_element() = 0;

  ReadStatus enter(ValueKind container);
  void leave() { --depth_; }
  // Whether the next value's head was read already, by `peek`.
  bool has_peeked() const { return peeked_.has_value(); }

 private:
  std::optional<ValueHead> peeked_;
  std::bitset<kMaxNesting + 1> object_at_;
  std::size_t depth_ = 0;
  bool empty_object_as_null_ = false;
};

}  // namespace zorvane::config::types
