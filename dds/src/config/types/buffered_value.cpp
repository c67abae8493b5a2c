#include "config/types/buffered_value.hpp"

#include "fatal.hpp"

namespace zorvane::config::types {

struct BufferedValue::Writer final : ValueSource::Sink {
  BufferedValue& out;

  explicit Writer(BufferedValue& value) : out(value) {}

  void push(Mark mark, const ValueHead& value, std::string_view text) {
    out.tokens_.push_back({mark, value, out.strings_.size(), text.size()});
    out.tokens_.back().head.text = {};
    out.strings_.append(text);
  }
  void head(const ValueHead& value) override { push(Mark::Value, value, value.text); }
  void key(std::string_view key) override { push(Mark::Key, {}, key); }
  void end() override { push(Mark::End, {}, {}); }
};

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
