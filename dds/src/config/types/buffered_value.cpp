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

std::string_view BufferedSource::bytes(const BufferedValue::Token& token) const {
  return std::string_view(value_.strings_).substr(token.offset, token.length);
}

ReadResult<ValueHead> BufferedSource::read_head() {
  if (at_ == value_.tokens_.size()) zorvane::fatal("buffered value read past its end");
  const BufferedValue::Token& token = value_.tokens_[at_++];
  ValueHead head = token.head;
  if (head.kind == ValueKind::String) head.text = bytes(token);
  if (head.kind == ValueKind::Object || head.kind == ValueKind::Array) {
    if (auto entered = enter(head.kind); !entered) return tl::unexpected(entered.error());
  }
  return head;
}

ReadResult<std::optional<std::string_view>> BufferedSource::read_key() {
  const BufferedValue::Token& token = value_.tokens_[at_++];
  if (token.mark == BufferedValue::Mark::End) {
    leave();
    return std::optional<std::string_view>();
  }
  return std::optional<std::string_view>(bytes(token));
}

ReadResult<bool> BufferedSource::read_element() {
  if (value_.tokens_[at_].mark != BufferedValue::Mark::End) return true;
  ++at_;
  leave();
  return false;
}

}  // namespace zorvane::config::types
