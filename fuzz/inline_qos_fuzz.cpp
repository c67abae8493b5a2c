// Arbitrary bytes read as the inline QoS of a DATA submessage, in both byte orders. A read that
// succeeds ends with the sentinel within the input; one that fails hands nothing on.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "builtin/parameter_list/inline_qos.hpp"
#include "builtin/parameter_list/parameter_id.hpp"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zorvane::builtin::parameter_list;
  for (bool big_endian : {false, true}) {
    auto read = parse_inline_qos(big_endian, std::span(data, size));
    if (!read) continue;
    check(read->consumed <= size);
    check(read->parameters.size() <= kMaxInlineQosParameters + 1);
    if (size == 0) continue;
    check(!read->parameters.empty());
    check(read->parameters[read->parameters.size() - 1].pid == pid(ParameterId::PID_SENTINEL));
    for (const auto& p : read->parameters) {
      check(p.value.size() == p.length);
      check(known_parameter_id(p.pid) == p.pid);
    }
  }
  return 0;
}
