#pragma once

// An entity QoS record described once: "base_name", then one entry per policy naming its key,
// its member in the configuration record and its member in the runtime record. Reading, the
// merge over a base and the conversion into runtime QoS all walk that one list, so a policy
// cannot be read and then forgotten by the merge or the conversion.

#include <array>
#include <cstddef>
#include <string_view>
#include <type_traits>
#include <utility>

#include "config/types/policy_conversion_internal.hpp"
#include "config/types/record_reader.hpp"

namespace zorvane::config::types {

template <class Record, class Runtime>
struct EntityMember {
  MemberReader reader;
  void (*inherit)(Record& out, const Record& base);
  void (*convert)(Record& config, Runtime& out);
};

template <auto Field>
using RecordOf = typename FieldOf<decltype(Field)>::RecordType;

// The rule of every policy but the participant's properties: taken whole from the base when
// the derived record leaves it absent.
template <auto Field>
void inherit_whole(RecordOf<Field>& out, const RecordOf<Field>& base) {
  if (!(out.*Field)) out.*Field = base.*Field;
}

template <auto Field, auto RuntimeField>
void convert_given(RecordOf<Field>& config, RecordOf<RuntimeField>& out) {
  if (auto& given = config.*Field) apply(std::move(*given), out.*RuntimeField);
}

template <auto Field, auto RuntimeField, auto Inherit = &inherit_whole<Field>>
constexpr EntityMember<RecordOf<Field>, RecordOf<RuntimeField>> policy(std::string_view key) {
  return {member<Field>(key, Absence::OptionalOrDefaulted).reader, Inherit,
          &convert_given<Field, RuntimeField>};
}

template <class Record, class Runtime, std::size_t N>
struct EntityLayout {
  RecordShape<Record, N + 1> shape;
  std::array<void (*)(Record&, const Record&), N> inherit;
  std::array<void (*)(Record&, Runtime&), N> convert;

  // The derived record's base_name, and each policy by its rule.
  Record merge(const Record& derived, const Record& base) const {
    Record out = derived;
    for (auto* inherit_policy : inherit) inherit_policy(out, base);
    return out;
  }

  // The runtime default, which reads the environment now, with each policy the record gives
  // laid over it. `Out` is the runtime record or one derived from it.
  template <class Out>
  Out to_runtime(Record& config) const {
    Out out;
    for (auto* convert_policy : convert) convert_policy(config, out);
    return out;
  }
};

template <class Record, class Runtime, class... Members>
constexpr EntityLayout<Record, Runtime, sizeof...(Members)> entity_layout(std::string_view name,
                                                                          Members... members) {
  static_assert((std::is_same_v<Members, EntityMember<Record, Runtime>> && ...));
  static_assert(sizeof...(Members) < 64, "the reader marks seen members in 64 bits");
  return {{name,
           {member<&Record::base_name>("base_name", Absence::OptionalOrDefaulted).reader,
            members.reader...},
           &value_initialised<Record>},
          {members.inherit...},
          {members.convert...}};
}

}  // namespace zorvane::config::types
