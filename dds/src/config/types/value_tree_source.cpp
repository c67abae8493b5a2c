/*
 * Walks a JSON tree already in memory and presents it through the pull interface of `ValueSource`.
 * `read_key` and `read_element` choose the next value by setting `pending`, and `read_head` then
 * describes it, pushing a frame of iterators when it is a container. Nothing is copied out of the
 * tree: keys and texts are views into it.
 */
#include "config/types/value_tree_source.hpp"

#include <vector>

#include <nlohmann/json.hpp>

namespace zorvane::config::types {

struct ValueTreeSource::Walk {
  struct Frame {
    nlohmann::json::const_iterator at;
    nlohmann::json::const_iterator end;
  };
  // The value that the next head is read from.
  const nlohmann::json* pending;
  // One frame for each entered container, innermost last. Pushes go with `enter` and pops with
  // `leave`, so the size matches the base class's depth.
  std::vector<Frame> frames;
};

ValueTreeSource::ValueTreeSource(const nlohmann::json& root)
    : walk_(std::make_unique<Walk>(Walk{&root, {}})) {}

ValueTreeSource::~ValueTreeSource() = default;

ReadResult<ValueHead> ValueTreeSource::read_head() {
  const nlohmann::json& value = *walk_->pending;
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return ValueHead::of(ValueKind::Null);
    case nlohmann::json::value_t::boolean:
      return ValueHead::of_bool(value.get<bool>());
    case nlohmann::json::value_t::number_integer: {
      const auto number = value.get<std::int64_t>();
      const auto bits = static_cast<std::uint64_t>(number);
      // The magnitude is formed in unsigned arithmetic: for -5, `bits` is 2^64 - 5 and ~bits + 1
      // is 5. The lowest value gives 2^63, where negating the signed number would overflow.
      return ValueHead::of_integer(number < 0, number < 0 ? ~bits + 1 : bits);
    }
    case nlohmann::json::value_t::number_unsigned:
      return ValueHead::of_integer(false, value.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float:
      return ValueHead::of_float(value.get<double>());
    case nlohmann::json::value_t::string:
      // Taken by reference, because a view into a temporary copy would dangle once this returns.
      return ValueHead::of_string(value.get_ref<const nlohmann::json::string_t&>());
    case nlohmann::json::value_t::object:
    case nlohmann::json::value_t::array: {
      const ValueKind kind = value.is_object() ? ValueKind::Object : ValueKind::Array;
      // Entered before the frame is pushed, so a container refused for its depth leaves no frame
      // behind.
      if (auto entered = enter(kind); !entered) return tl::unexpected(entered.error());
      walk_->frames.push_back({value.cbegin(), value.cend()});
      return ValueHead::of(kind);
    }
    case nlohmann::json::value_t::binary:
    case nlohmann::json::value_t::discarded:
      break;
  }
  return read_error(ReadErrorKind::InvalidType, "invalid type: byte array, expected a JSON value");
}

ReadResult<std::optional<std::string_view>> ValueTreeSource::read_key() {
  Walk::Frame& frame = walk_->frames.back();
  if (frame.at == frame.end) {
    walk_->frames.pop_back();
    leave();
    return std::optional<std::string_view>();
  }
  // The iterator's old position is kept, since both the value and its key are needed after the
  // frame moves on to the next member.
  const auto at = frame.at++;
  walk_->pending = &*at;
  return std::optional<std::string_view>(at.key());
}

ReadResult<bool> ValueTreeSource::read_element() {
  Walk::Frame& frame = walk_->frames.back();
  if (frame.at == frame.end) {
    walk_->frames.pop_back();
    leave();
    return false;
  }
  walk_->pending = &*frame.at++;
  return true;
}

}  // namespace zorvane::config::types
