// Arbitrary bytes through the reader of the canonical type-object form. Whatever it accepts
// must survive writing and reading again: the second reading gives the same object, consumes
// exactly the written bytes, and writing that gives the same bytes (the form is canonical).
// The same bytes also go through the stream-member adapter in both byte orders.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <type_traits>
#include <vector>

#include "serialize/byte_order.hpp"
#include "serialize/cdr/xcdr2_reader.hpp"
#include "xtypes/type_codec.hpp"
#include "xtypes/type_object.hpp"
#include "xtypes/type_object_xcdr2_reader.hpp"
#include "xtypes/type_object_xcdr2_writer.hpp"

namespace {

using namespace zorvane::xtypes;

void check(bool condition) {
  if (!condition) std::abort();
}

// A NaN never equals itself; the byte comparison below still sees its bits.
void normalise(AnnotationParameterValue& v) {
  if (auto* f = std::get_if<8>(&v.value); f && std::isnan(*f)) *f = 0;
  if (auto* d = std::get_if<9>(&v.value); d && std::isnan(*d)) *d = 0;
}

void normalise(std::vector<AppliedAnnotation>& list) {
  for (auto& a : list) {
    for (auto& p : a.param_seq) normalise(p.value);
  }
}

void normalise(CompleteTypeDetail& d) { normalise(d.ann_custom); }

// A builtin-annotation record with nothing in it reads as present but is written absent.
void normalise(CompleteMemberDetail& d) {
  if (auto& b = d.ann_builtin) {
    if (!b->unit && !b->min && !b->max && !b->hash_id) {
      b.reset();
    } else {
      if (b->min) normalise(*b->min);
      if (b->max) normalise(*b->max);
    }
  }
  normalise(d.ann_custom);
}

template <class Seq>
void normalise_each(Seq& seq) {
  for (auto& m : seq) {
    if constexpr (requires { m.detail; }) normalise(m.detail);
  }
}

template <class T>
void normalise_kind(T& t) {
  if constexpr (requires { t.header.detail; }) {
    normalise(t.header.detail);
  } else if constexpr (requires { t.header; }) {
    if constexpr (std::is_same_v<std::decay_t<decltype(t.header)>, CompleteTypeDetail>) {
      normalise(t.header);
    }
  }
  if constexpr (requires { t.member_seq; }) normalise_each(t.member_seq);
  if constexpr (requires { t.literal_seq; }) normalise_each(t.literal_seq);
  if constexpr (requires { t.flag_seq; }) normalise_each(t.flag_seq);
  if constexpr (requires { t.field_seq; }) normalise_each(t.field_seq);
}

void normalise(TypeObject& o) {
  std::visit([](auto& form) { std::visit([](auto& t) { normalise_kind(t); }, form); }, o.value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);

  for (bool little : {true, false}) {
    zorvane::serialize::cdr::Xcdr2Reader r(input, 0, zorvane::serialize::needs_swap(little), true);
    (void)zorvane::serialize::cdr::read_type_object_xcdr2(r);
    check(r.pos() <= size);
  }

  auto first = deserialize_type_object_xcdr2(input);
  if (!first) return 0;
  check(first->second >= 4 && first->second <= size);

  const std::vector<std::uint8_t> bytes = serialize_type_object_xcdr2(first->first);
  auto second = deserialize_type_object_xcdr2(bytes);
  check(second.has_value());
  check(second->second == bytes.size());
  check(serialize_type_object_xcdr2(second->first) == bytes);

  TypeObject a = std::move(first->first);
  TypeObject b = std::move(second->first);
  normalise(a);
  normalise(b);
  check(a == b);
  return 0;
}
