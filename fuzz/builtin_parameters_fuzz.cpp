// Arbitrary bytes decoded as discovery data. Decoding never fails, the record owns what it holds
// (it is used after the input is gone) and its encoding decodes again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "builtin/parameter_list/builtin_parameters.hpp"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using zorvane::builtin::parameter_list::BuiltinParameters;
  // A copy that dies before the record is used, so that a borrowed byte would be caught.
  auto input = std::make_unique<std::vector<std::uint8_t>>(data, data + size);
  auto record = BuiltinParameters::from_parameter_list(*input);
  input.reset();
  check(record.has_value());
  auto encoded = record->to_parameter_list();
  check(encoded != nullptr);
  if (encoded->empty()) return 0;
  auto again = BuiltinParameters::from_parameter_list(*encoded);
  check(again.has_value());
  check(again->topic_name == record->topic_name);
  check(again->endpoint_guid == record->endpoint_guid);
  check(again->unicast_locator_list == record->unicast_locator_list);
  check(again->user_data == record->user_data);
  check(again->partition == record->partition);
  return 0;
}
