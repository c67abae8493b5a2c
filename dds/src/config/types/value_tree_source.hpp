#pragma once

#include <memory>

#include <nlohmann/json_fwd.hpp>

#include "config/types/value_source.hpp"

namespace zorvane::config::types {

// A JSON value tree (the form an XML QoS file is turned into). A tree holds each key of a map
// once, in the byte order of the keys, so it never shows a repeated key. The tree must
// outlive the source and stay unchanged while it is read.
class ValueTreeSource final : public ValueSource {
 public:
  explicit ValueTreeSource(const nlohmann::json& root);
  ~ValueTreeSource() override;

 protected:
  ReadResult<ValueHead> read_head() override;
  ReadResult<std::optional<std::string_view>> read_key() override;
  ReadResult<bool> read_element() override;

 private:
  struct Walk;
  std::unique_ptr<Walk> walk_;
};

}  // namespace zorvane::config::types
