/*
 * Stores one value as a flat run of tokens and plays it back as a ValueSource. Capturing takes the
 * value's head and, for a container, has the source feed the rest to a Writer; when the source is
 * itself buffered, a span of its tokens is taken instead. The map {"a":1} becomes four tokens: an
 * Object value, the key a, an Integer value and an End. Reading moves at_ forward over them.
 */
#include "config/types/buffered_value.hpp"

#include "fatal.hpp"

namespace zorvane::config::types {

void BufferedValue::Writer::text(Mark mark, std::string_view bytes) {
  Token& token =
      out_.tokens_.emplace_back(Token{mark, ValueKind::String, false, borrow_, bytes.size(), {}});
  if (borrow_) {
    token.bytes = bytes.data();
  } else {
    // An offset rather than a pointer, since appending may move the buffer. After a first copied
    // string "abc", the next one gets offset 3.
    token.offset = out_.strings_.size();
    out_.strings_.append(bytes);
  }
}

void BufferedValue::Writer::head(const ValueHead& value) {
  if (value.kind == ValueKind::String) return text(Mark::Value, value.text);
  Token& token = out_.tokens_.emplace_back(Token{Mark::Value, value.kind, false, false, 0, {}});
  if (value.kind == ValueKind::Bool) token.flag = value.boolean;
  if (value.kind == ValueKind::Integer) {
    token.flag = value.negative;
    token.magnitude = value.magnitude;
  }
  if (value.kind == ValueKind::Float) token.number = value.number;
}

void BufferedValue::Writer::key(std::string_view key) { text(Mark::Key, key); }

void BufferedValue::Writer::end() {
  out_.tokens_.push_back(Token{Mark::End, ValueKind::Null, false, false, 0, {}});
}

ReadResult<BufferedValue> BufferedValue::capture(ValueSource& source) {
  // A buffered value's part needs no copy: the value it is read from outlives the read.
  if (auto* buffered = dynamic_cast<BufferedSource*>(&source)) return buffered->capture_next();
  BufferedValue value;
  Writer writer(value);
  auto head = source.next();
  if (!head) return tl::unexpected(std::move(head.error()));
  writer.head(*head);
  // A container's head only opens it, so the rest must still be drawn in; a scalar is complete
  // with its head.
  if (head->kind == ValueKind::Object || head->kind == ValueKind::Array) {
    if (auto rest = source.finish(&writer); !rest) return tl::unexpected(std::move(rest.error()));
  }
  return value;
}

ReadResult<BufferedValue> BufferedSource::capture_next() {
  // A peeked head has already moved at_ past its token. If that token is 5, at_ is 6 and the view
  // must still start at 5.
  const std::size_t from = has_peeked() ? head_at_ : at_;
  if (auto skipped = skip(); !skipped) return tl::unexpected(std::move(skipped.error()));
  BufferedValue value;
  value.view_ = true;
  value.view_tokens_ = tokens_.subspan(from, at_ - from);
  // The whole string buffer is passed on, because token offsets count from its start.
  value.view_strings_ = strings_;
  return value;
}

ReadResult<ValueHead> BufferedSource::read_head() {
  if (at_ == tokens_.size()) zorvane::fatal("buffered value read past its end");
  head_at_ = at_;
  const BufferedValue::Token& token = tokens_[at_++];
  ValueHead head = ValueHead::of(token.kind);
  switch (token.kind) {
    case ValueKind::Bool:
      head.boolean = token.flag;
      break;
    case ValueKind::Integer:
      head.negative = token.flag;
      head.magnitude = token.magnitude;
      break;
    case ValueKind::Float:
      head.number = token.number;
      break;
    case ValueKind::String:
      head.text = bytes(token);
      break;
    default:
      break;
  }
  if (head.kind == ValueKind::Object || head.kind == ValueKind::Array) {
    // Balanced by the leave() that read_key or read_element calls at the container's End.
    if (auto entered = enter(head.kind); !entered) return tl::unexpected(entered.error());
  }
  return head;
}

ReadResult<std::optional<std::string_view>> BufferedSource::read_key() {
  const BufferedValue::Token& token = tokens_[at_++];
  if (token.mark == BufferedValue::Mark::End) {
    leave();
    return std::optional<std::string_view>();
  }
  return std::optional<std::string_view>(bytes(token));
}

// Only an End is consumed here. The token of an element stays for read_head, whereas read_key
// consumes the key it returns.
ReadResult<bool> BufferedSource::read_element() {
  if (tokens_[at_].mark != BufferedValue::Mark::End) return true;
  ++at_;
  leave();
  return false;
}

}  // namespace zorvane::config::types
