#pragma once

// The content-filtered topic handle: the filtered topic and the type name of the topic handle
// it was made over.

#include <memory>
#include <string>

#include "cells.hpp"

namespace zorvane::dcps::topic {
class ContentFilteredTopic;
}

namespace zorvane::ffi {

struct ContentFilteredTopicHandle {
  std::string type_name;
  std::shared_ptr<dcps::topic::ContentFilteredTopic> filtered;
};

using ContentFilteredTopicCell = Cell<HandleKind::ContentFilteredTopic, ContentFilteredTopicHandle>;

inline const std::shared_ptr<dcps::topic::ContentFilteredTopic>& entity_of(
    const ContentFilteredTopicHandle& handle) {
  return handle.filtered;
}

}  // namespace zorvane::ffi
