#include "config/types/buffered_value.hpp"

#include "fatal.hpp"

namespace zorvane::config::types {

void BufferedValue::Writer::head(const ValueHead& value) {
  out_.tokens_.push_back({Mark::Value, value, out_.strings_.size(), value.text.size()});
  out_.tokens_.back().head.text = {};
  out_.strings_.append(value.text);
}

void BufferedValue::Writer::key(std::string_view key) {
  out_.tokens_.push_back({Mark::Key, {}, out_.strings_.size(), key.size()});
  out_.strings_.append(key);
}

void BufferedValue::Writer::end() { out_.tokens_.push_back({Mark::End, {}, 0, 0}); }

ReadResult<BufferedValue> BufferedValue::capture(ValueSource& source) {
  // A buffered value's part needs no copy: the value it is read from outlives the read.
  if (auto* buffered = dynamic_cast<BufferedSource*>(&source)) return buffered->capture_next();
  BufferedValue value;
  Writer writer(value);
  auto head = source.next();
  if (!head) return tl::unexpected(std::move(head.error()));
  writer.head(*head);
  if (head->kind == ValueKind::Object || head->kind == ValueKind::Array) {
    if (auto rest = source.finish(&writer); !rest) return tl::unexpected(std::move(rest.error()));
  }
  return value;
}

ReadResult<BufferedValue> BufferedSource::capture_next() {
  const std::size_t from = has_peeked() ? head_at_ : at_;
  if (auto skipped = skip(); !skipped) return tl::unexpected(std::move(skipped.error()));
  BufferedValue value;
  value.view_ = true;
  value.view_tokens_ = tokens_.subspan(from, at_ - from);
  value.view_strings_ = strings_;
  return value;
}

ReadResult<ValueHead> BufferedSource::read_head() {
  if (at_ == tokens_.size()) zorvane::fatal("buffered value read past its end");
  head_at_ = at_;
  const BufferedValue::Token& token = tokens_[at_++];
  ValueHead head = token.head;
  if (head.kind == ValueKind::String) head.text = bytes(token);
  if (head.kind == ValueKind::Object || head.kind == ValueKind::Array) {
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

ReadResult<bool> BufferedSource::read_element() {
  if (tokens_[at_].mark != BufferedValue::Mark::End) return true;
  ++at_;
  leave();
  return false;
}

}  // namespace zorvane::config::types
