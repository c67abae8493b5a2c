/*
 * Reads the numbers of durations and counts, each written as an integer or as a named constant.
 * The public readers share one template and differ in integer type, constant table and error
 * prefix; the Duration record plugs two of them into its shape.
 */
#include "config/types/duration.hpp"

#include <limits>
#include <span>
#include <string_view>

namespace zorvane::config::types {

namespace {

struct NamedConstant {
  std::string_view name;
  std::int64_t value;
};

// Seconds and nanoseconds have separate tables, so DURATION_INFINITE_NSEC is refused as seconds,
// while DURATION_INFINITY is known to both.
constexpr NamedConstant kSecondsConstants[] = {
    {"DURATION_INFINITE_SEC", 2147483647},
    {"DURATION_INFINITY", 2147483647},
    {"DURATION_ZERO_SEC", 0},
};
constexpr NamedConstant kNanosecondsConstants[] = {
    {"DURATION_INFINITE_NSEC", 2147483647},
    {"DURATION_INFINITY", 2147483647},
    {"DURATION_ZERO_NSEC", 0},
};
constexpr NamedConstant kCountConstants[] = {{"LENGTH_UNLIMITED", -1}};

// The two shapes decide on the value's head alone: a scalar is all of its value, and a map or
// a sequence, taken whole, matches neither shape.
template <class Int>
ReadResult<Int> read_int_or_string(ValueSource& source, std::span<const NamedConstant> constants,
                                   std::string_view unknown_prefix) {
  auto head = source.next();
  if (!head) return tl::unexpected(std::move(head.error()));
  // The range is that of the target type: -1 is a valid count, but as nanoseconds it falls through
  // to the variant error.
  if (auto value =
          head->integer_within(std::numeric_limits<Int>::min(), std::numeric_limits<Int>::max())) {
    return static_cast<Int>(*value);
  }
  if (head->kind == ValueKind::String) {
    for (const NamedConstant& constant : constants) {
      // The cast loses nothing: 2147483647 fits both target types, and -1 is only in the table
      // read as signed.
      if (constant.name == head->text) return static_cast<Int>(constant.value);
    }
    return read_error(ReadErrorKind::Invalid, std::string(unknown_prefix).append(head->text));
  }
  if (head->kind == ValueKind::Object || head->kind == ValueKind::Array) {
    if (auto rest = source.finish(); !rest) return tl::unexpected(std::move(rest.error()));
  }
  return no_variant_matched("IntOrString");
}

}  // namespace

ReadResult<std::int32_t> read_duration_seconds(ValueSource& source) {
  return read_int_or_string<std::int32_t>(source, kSecondsConstants, "invalid duration constant: ");
}

ReadResult<std::uint32_t> read_duration_nanoseconds(ValueSource& source) {
  return read_int_or_string<std::uint32_t>(source, kNanosecondsConstants,
                                           "invalid duration constant: ");
}

// Negative integers other than -1 are returned as they stand.
ReadResult<std::int32_t> read_count(ValueSource& source) {
  return read_int_or_string<std::int32_t>(source, kCountConstants, "invalid constant: ");
}

// With "DURATION_INFINITY" for both keys the result equals Duration::infinite().
template <>
ReadResult<Duration> deserialize<Duration>(ValueSource& source) {
  static constexpr auto kShape = shape<Duration>(
      "Duration", member<&Duration::sec, &read_duration_seconds>("sec", Absence::Required),
      member<&Duration::nanosec, &read_duration_nanoseconds>("nanosec", Absence::Required));
  return read_record(source, kShape);
}

}  // namespace zorvane::config::types
