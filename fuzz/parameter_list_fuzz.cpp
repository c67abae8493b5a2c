// Arbitrary bytes through the parameter-list readers, with and without header. Every read ends
// within the limits, borrowed values point into the input, and a list that can be written again
// reads back with the same ids.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "builtin/parameter_list/parameter_id.hpp"
#include "builtin/parameter_list/parameter_list.hpp"

namespace {

using namespace zorvane::builtin::parameter_list;

void check(bool condition) {
  if (!condition) std::abort();
}

bool inside(std::span<const std::uint8_t> view, std::span<const std::uint8_t> input) {
  return view.empty() ||
         (view.data() >= input.data() && view.data() + view.size() <= input.data() + input.size());
}

void check_list(const std::vector<Parameter>& list, std::span<const std::uint8_t> input) {
  check(list.size() <= kMaxReadParameters + 1);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Parameter& p = list[i];
    check(p.pid != 0x0000);
    check(known_parameter_id(p.pid) == p.pid);
    check(p.value.kind() != ParameterValueKind::Sentinel || i + 1 == list.size());
    if (const auto* raw = p.value.get_if<ParameterValueKind::Unknown>()) {
      check(inside(raw->bytes, input));
    }
    if (const auto* group = p.value.get_if<ParameterValueKind::WriterGroupInfo>()) {
      check(inside(group->group_data.bytes, input));
    }
  }
}

// The writer refuses writer group info; everything else the reader gives can be written.
void check_rewrite(std::vector<Parameter> list, bool big_endian) {
  std::erase_if(list, [](const Parameter& p) {
    return p.value.kind() == ParameterValueKind::WriterGroupInfo ||
           p.value.kind() == ParameterValueKind::Sentinel;
  });
  auto bytes = serialize_parameter_list(big_endian, list);
  if (!bytes) return;
  auto again = parse_pl_cdr_payload(*bytes);
  check(again.has_value());
  check(again->size() == list.size() + 1);
  for (std::size_t i = 0; i < list.size(); ++i) check((*again)[i].pid == list[i].pid);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> input(data, size);
  auto payload = parse_pl_cdr_payload(input);
  check(payload.has_value());
  check_list(*payload, input);
  check_rewrite(*payload, size > 1 && data[1] == 0x02);
  for (bool big_endian : {false, true}) {
    auto list = parse_parameter_list(big_endian, input);
    check(list.has_value());
    check_list(*list, input);
  }
  return 0;
}
