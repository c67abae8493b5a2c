// Dynamic values of the C API: constructors, collections, conversions and
// copies out. A value handle owns its whole tree; the calls that take a handle
// over refuse one handed in twice.

#include <cstring>

#include "dynamic_cells.hpp"
#include "entry.hpp"

using namespace zorvane::ffi;
using zorvane::xtypes::DynamicData;
using zorvane::xtypes::DynamicList;
using zorvane::xtypes::DynamicValue;
using Kind = zorvane::xtypes::DynamicValueKind;

namespace zorvane::ffi {

// Frees a value tree with a worklist on the heap instead of nested destructor calls, so a tree
// thousands of levels deep does not use up the call stack. Each turn takes one value, moves its
// parts to the list and lets the emptied shell go.
void release_value(DynamicValue value) {
  std::vector<DynamicValue> pending;
  pending.push_back(std::move(value));
  while (!pending.empty()) {
    // The value is moved out before pop_back, which destroys the slot it lay in. The pushes below
    // may also reallocate the vector, so `v` has to be a local and not a reference into it.
    DynamicValue v = std::move(pending.back());
    pending.pop_back();
    switch (v.kind()) {
      case Kind::Union: {
        auto& parts = **v.get_if<Kind::Union>();
        pending.push_back(std::move(parts.discriminator));
        pending.push_back(std::move(parts.value));
        break;
      }
      case Kind::Optional:
        // An empty optional adds nothing to the list. A filled one leaves its box behind, holding
        // only a moved-from value.
        if (auto& inner = *v.get_if<Kind::Optional>()) pending.push_back(std::move(**inner));
        break;
      case Kind::Sequence:
      case Kind::Array: {
        auto& list =
            v.kind() == Kind::Sequence ? *v.get_if<Kind::Sequence>() : *v.get_if<Kind::Array>();
        // A packed list has no element objects that could nest, so it is freed whole with `v`.
        if (list.packed_kind()) break;
        for (auto& element : list.values()) pending.push_back(std::move(element));
        break;
      }
      case Kind::Map:
        for (auto& [key, mapped] : *v.get_if<Kind::Map>()) {
          pending.push_back(std::move(key));
          pending.push_back(std::move(mapped));
        }
        break;
      // The other kinds, structures among them, are freed by their own destructor when `v` goes
      // out of scope.
      default:
        break;
    }
    // Its parts are moved out: what is left is freed here, one level deep.
  }
}

namespace {

// The parts a value tree is copied and freed through: union parts, an optional's content, the
// objects of an unpacked list, the keys and values of a map. Everything else copies whole.
std::size_t part_count(const DynamicValue& v) {
  // The count has to agree with `part_of`, which is asked for the indices 0 to count - 1 only, and
  // with `assemble`, which gets that many parts in the same order.
  switch (v.kind()) {
    case Kind::Union:
      return 2;
    case Kind::Optional:
      return v.optional_value() ? 1 : 0;
    case Kind::Sequence:
    case Kind::Array: {
      const auto* objects =
          (v.kind() == Kind::Sequence ? v.get_if<Kind::Sequence>() : v.get_if<Kind::Array>())
              ->value_objects();
      // A packed list answers 0 here, which makes it a leaf that `assemble` copies whole.
      return objects ? objects->size() : 0;
    }
    case Kind::Map:
      // Each entry counts as a key and a value, so a map of 3 entries has 6 parts.
      return 2 * v.get_if<Kind::Map>()->size();
    default:
      return 0;
  }
}

// The part `i` of `v`, by reference into the source tree, so it is valid only while that tree is
// unchanged. `i` must be below `part_count(v)`: the optional and the list are dereferenced here
// without a check of their own.
const DynamicValue& part_of(const DynamicValue& v, std::size_t i) {
  switch (v.kind()) {
    case Kind::Union:
      return i == 0 ? v.union_value()->discriminator : v.union_value()->value;
    case Kind::Optional:
      return *v.optional_value();
    case Kind::Map: {
      // Even parts are keys and odd ones values: part 4 is the key of entry 2, part 5 its value.
      const auto& entry = (*v.get_if<Kind::Map>())[i / 2];
      return i % 2 == 0 ? entry.first : entry.second;
    }
    default:
      return (*(v.kind() == Kind::Sequence ? v.get_if<Kind::Sequence>() : v.get_if<Kind::Array>())
                   ->value_objects())[i];
  }
}

// A value of the kind of `v` made of its copied parts.
DynamicValue assemble(const DynamicValue& v, std::vector<DynamicValue>& parts) {
  // The parts are moved from, so the vector is spent afterwards. `v` itself is only read, for its
  // kind and for the leaves that are copied from it.
  switch (v.kind()) {
    case Kind::Union:
      // The discriminator comes first because `part_of` gives it as part 0.
      return DynamicValue::make_union(std::move(parts[0]), std::move(parts[1]));
    case Kind::Optional:
      // No parts means the source optional was empty, and the copy is made empty too.
      return DynamicValue::make_optional(parts.empty() ? std::nullopt
                                                       : std::optional(std::move(parts[0])));
    case Kind::Sequence:
      // A packed list has handed over no parts. Without this check its copy would come out as an
      // empty list.
      if (!v.get_if<Kind::Sequence>()->value_objects()) return v;
      return DynamicValue::make<Kind::Sequence>(DynamicList(std::move(parts)));
    case Kind::Array:
      if (!v.get_if<Kind::Array>()->value_objects()) return v;
      return DynamicValue::make<Kind::Array>(DynamicList(std::move(parts)));
    case Kind::Map: {
      std::vector<DynamicValue::MapEntry> entries;
      entries.reserve(parts.size() / 2);
      // Parts are taken in pairs, so 4 parts give the entries (0, 1) and (2, 3), in the order of
      // the source.
      for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        entries.emplace_back(std::move(parts[i]), std::move(parts[i + 1]));
      }
      return DynamicValue::make<Kind::Map>(std::move(entries));
    }
    default:
      return v;
  }
}

}  // namespace

// Copies a tree depth first with its own stack of frames, so the nesting of the parts walked here
// costs heap and not call stack. For an optional holding the integer 7, the root frame pushes a
// frame for the 7, which has no parts and is copied whole. That copy goes into the root's `parts`,
// and the root is then assembled from it.
DynamicValue copy_value(const DynamicValue& root) {
  // One value being copied: `next` is the part to visit next, and `parts` holds the finished
  // copies of those before it. When a frame is on top, `parts` holds exactly `next` copies.
  struct Frame {
    const DynamicValue* source;
    std::size_t next = 0;
    std::vector<DynamicValue> parts{};
  };
  std::vector<Frame> frames;
  frames.push_back({&root});
  while (true) {
    Frame& top = frames.back();
    if (top.next < part_count(*top.source)) {
      // `part` points into the source tree and not into `frames`, so it stays good when the push
      // below reallocates. `top` may not, which is why the loop starts over and fetches it again.
      const DynamicValue* part = &part_of(*top.source, top.next++);
      frames.push_back({part});
      continue;
    }
    // The copy is made before pop_back, since `top` and its parts die with the frame.
    DynamicValue made = assemble(*top.source, top.parts);
    frames.pop_back();
    // The last frame to finish is the root's, so its copy is the answer.
    if (frames.empty()) return made;
    frames.back().parts.push_back(std::move(made));
  }
}

}  // namespace zorvane::ffi

namespace {

// The last step of the calls that answer with a new value handle. Their checks come first, so a
// refused call leaves `*out` as it was. The caller owns the new handle.
std::int32_t store_value(DynamicValue value, ZorvaneDynamicValue** out) {
  *out = make_handle<ZorvaneDynamicValue, DynamicValueCell>(std::move(value));
  return ZorvaneOk;
}

// Serves the scalar kinds and also the empty collections, whose payload is an empty list or an
// empty entry vector. The kind is fixed at compile time, as several kinds share one C type.
template <Kind K, class V>
std::int32_t make_simple(V payload, ZorvaneDynamicValue** out) {
  return entry([&]() -> std::int32_t {
    if (auto code = check_required({{out, "out"}})) return code;
    return store_value(DynamicValue::make<K>(payload), out);
  });
}

// The text is copied into a string of the value's own, so the caller's buffer need not outlive the
// call. Text that `text_in` refuses gives the bad parameter code and no handle.
template <Kind K>
std::int32_t make_text(const char* value, ZorvaneDynamicValue** out) {
  return entry([&]() -> std::int32_t {
    if (auto code = check_required({{value, "value"}, {out, "out"}})) return code;
    const auto text = text_in(value);
    if (!text) return ZorvaneBadParameter;
    return store_value(DynamicValue::make<K>(std::string(*text)), out);
  });
}

// The value behind a handle given away: its cell freed without freeing the
// value.
DynamicValue take_value(DynamicValueCell* cell) {
  // The value lives inside the cell, so it has to be moved out before the cell is freed. After
  // this call the caller's handle is dead and must not be opened again.
  DynamicValue value = std::move(cell->value);
  free_cell(cell);
  return value;
}

// A query of one value: the handle and `out` checked, the cell opened, then
// `body`.
template <class Out, class Body>
std::int32_t on_value(const ZorvaneDynamicValue* value, Out* out, Body&& body) {
  // `body` runs only once both pointers have passed, so the queries below write through `out`
  // without checking it again.
  return on_cell<DynamicValueCell>(value, "value", {{out, "out"}},
                                   [&](const DynamicValue& v) -> std::int32_t { return body(v); });
}

// A conversion: 201 for a refused kind, the error's own text dropped.
template <class Out, class Convert>
std::int32_t convert(const ZorvaneDynamicValue* value, Out* out, Convert&& conversion) {
  return on_value(value, out, [&](const DynamicValue& v) -> std::int32_t {
    auto converted = conversion(v);
    // `*out` is written only after this check, so a refused conversion leaves the caller's
    // variable as it was.
    if (!converted) return ZorvaneWrongValueKind;
    *out = static_cast<Out>(*converted);
    return ZorvaneOk;
  });
}

// Sequences and arrays are read alike through this; null means `v` is neither, which the callers
// turn into 201.
const DynamicList* list_of(const DynamicValue& v) {
  if (const auto* s = v.get_if<Kind::Sequence>()) return s;
  return v.get_if<Kind::Array>();
}

// A copy of a part of the value `pick` finds: 201 when it answers no kind match
// (null list), 200 for an index beyond the end.
template <class Pick>
std::int32_t copy_part(const ZorvaneDynamicValue* value, ZorvaneDynamicValue** out, Pick&& pick) {
  return on_value(value, out, [&](const DynamicValue& v) -> std::int32_t {
    // `pick` has to return a value even when it refuses, so the refusal travels in `code`. The
    // default value returned with it is dropped here and never reaches `out`.
    std::int32_t code = ZorvaneOk;
    auto part = pick(v, code);
    if (code != ZorvaneOk) return code;
    return store_value(std::move(part), out);
  });
}

// The key or the value of the entry at `index`, counted in the order the entries are stored, which
// is the order of insertion.
std::int32_t map_part(const ZorvaneDynamicValue* value, std::size_t index,
                      ZorvaneDynamicValue** out, bool key) {
  return copy_part(value, out, [&](const DynamicValue& v, std::int32_t& code) {
    const auto* entries = v.get_if<Kind::Map>();
    // The kind is tested before the index, so a value that is no map gives 201 whatever the index
    // is, and index 0 of an empty map gives 200.
    if (entries == nullptr || index >= entries->size()) {
      code = entries == nullptr ? ZorvaneWrongValueKind : ZorvaneNotFound;
      return DynamicValue();
    }
    return copy_value(key ? (*entries)[index].first : (*entries)[index].second);
  });
}

// The part is copied, so the handle given out stays valid after the union it came from is
// destroyed.
std::int32_t union_part(const ZorvaneDynamicValue* value, ZorvaneDynamicValue** out,
                        bool discriminator) {
  return copy_part(value, out, [&](const DynamicValue& v, std::int32_t& code) {
    const auto* parts = v.union_value();
    if (parts == nullptr) {
      code = ZorvaneWrongValueKind;
      return DynamicValue();
    }
    return copy_value(discriminator ? parts->discriminator : parts->value);
  });
}

}  // namespace

extern "C" {

std::int32_t zorvane_dynamic_value_bool(std::uint8_t value, ZorvaneDynamicValue** out) {
  // Any nonzero byte counts as true, so 2 gives the same value as 1.
  return make_simple<Kind::Boolean>(value != 0, out);
}
std::int32_t zorvane_dynamic_value_i8(std::int8_t value, ZorvaneDynamicValue** out) {
  return make_simple<Kind::Int8>(value, out);
}
std::int32_t zorvane_dynamic_value_i16(std::int16_t value, ZorvaneDynamicValue** out) {
  return make_simple<Kind::Int16>(value, out);
}
std::int32_t zorvane_dynamic_value_i32(std::int32_t value, ZorvaneDynamicValue** out) {
  return make_simple<Kind::Int32>(value, out);
}
std::int32_t zorvane_dynamic_value_i64(std::int64_t value, ZorvaneDynamicValue** out) {
  return make_simple<Kind::Int64>(value, out);
}
std::int32_t zorvane_dynamic_value_u8(std::uint8_t value, ZorvaneDynamicValue** out) {
  return make_simple<Kind::Uint8>(value, out);
}
std::int32_t zorvane_dynamic_value_u16(std::uint16_t value, ZorvaneDynamicValue** out) {
  return make_simple<Kind::Uint16>(value, out);
}
std::int32_t zorvane_dynamic_value_u32(std::uint32_t value, ZorvaneDynamicValue** out) {
  return make_simple<Kind::Uint32>(value, out);
}
std::int32_t zorvane_dynamic_value_u64(std::uint64_t value, ZorvaneDynamicValue** out) {
  return make_simple<Kind::Uint64>(value, out);
}
std::int32_t zorvane_dynamic_value_f32(float value, ZorvaneDynamicValue** out) {
  return make_simple<Kind::Float32>(value, out);
}
std::int32_t zorvane_dynamic_value_f64(double value, ZorvaneDynamicValue** out) {
  return make_simple<Kind::Float64>(value, out);
}
std::int32_t zorvane_dynamic_value_byte(std::uint8_t value, ZorvaneDynamicValue** out) {
  // Byte and Uint8 take the same C type but stay different kinds, which
  // `zorvane_dynamic_value_kind` tells apart.
  return make_simple<Kind::Byte>(value, out);
}
// The char's byte taken as unsigned: 0xE9 is U+00E9.
std::int32_t zorvane_dynamic_value_char8(char value, ZorvaneDynamicValue** out) {
  return make_simple<Kind::Char8>(static_cast<char32_t>(static_cast<unsigned char>(value)), out);
}
std::int32_t zorvane_dynamic_value_bitmask(std::uint64_t value, ZorvaneDynamicValue** out) {
  return make_simple<Kind::Bitmask>(value, out);
}
std::int32_t zorvane_dynamic_value_bitset(std::uint64_t value, ZorvaneDynamicValue** out) {
  return make_simple<Kind::Bitset>(value, out);
}
std::int32_t zorvane_dynamic_value_string(const char* value, ZorvaneDynamicValue** out) {
  return make_text<Kind::String>(value, out);
}
std::int32_t zorvane_dynamic_value_wstring(const char* value, ZorvaneDynamicValue** out) {
  // The text comes in as char text, just as for a String; only the kind of the value differs.
  return make_text<Kind::WString>(value, out);
}

// Stores the name and the number side by side. Nothing here compares them with an enum type, so
// the caller has to pass a pair that belongs together.
std::int32_t zorvane_dynamic_value_enum(const char* name, std::int32_t value,
                                        ZorvaneDynamicValue** out) {
  return entry([&]() -> std::int32_t {
    if (auto code = check_required({{name, "name"}, {out, "out"}})) return code;
    const auto text = text_in(name);
    if (!text) return ZorvaneBadParameter;
    return store_value(DynamicValue::make_enum(std::string(*text), value), out);
  });
}

// The data handle is only read: it is not taken over, and the caller still has to destroy it.
std::int32_t zorvane_dynamic_value_struct(const ZorvaneDynamicData* data,
                                          ZorvaneDynamicValue** out) {
  return on_cell<DynamicDataCell>(data, "data", {{out, "out"}}, [&](const DynamicData& d) {
    return store_value(DynamicValue::make_struct(d), out);
  });
}

std::int32_t zorvane_dynamic_value_sequence(ZorvaneDynamicValue** out) {
  return make_simple<Kind::Sequence>(DynamicList(), out);
}
// An array starts empty and grows by `zorvane_dynamic_value_push` like a sequence. No length is
// fixed here.
std::int32_t zorvane_dynamic_value_array(ZorvaneDynamicValue** out) {
  return make_simple<Kind::Array>(DynamicList(), out);
}
std::int32_t zorvane_dynamic_value_map(ZorvaneDynamicValue** out) {
  return make_simple<Kind::Map>(std::vector<DynamicValue::MapEntry>(), out);
}

// Takes both handles over on success, after which the caller must not use or destroy them. When a
// check refuses the call, neither has been touched and both remain the caller's.
std::int32_t zorvane_dynamic_value_union(ZorvaneDynamicValue* discriminator,
                                         ZorvaneDynamicValue* value, ZorvaneDynamicValue** out) {
  return entry([&]() -> std::int32_t {
    if (auto code =
            check_required({{discriminator, "discriminator"}, {value, "value"}, {out, "out"}})) {
      return code;
    }
    auto* d = open<DynamicValueCell>(discriminator);
    auto* v = open<DynamicValueCell>(value);
    // The same handle given twice would have its cell moved from and freed twice.
    if (d == nullptr || v == nullptr || d == v) return ZorvaneBadParameter;
    // The two arguments may be evaluated in either order, which does no harm because the cells are
    // distinct.
    return store_value(DynamicValue::make_union(take_value(d), take_value(v)), out);
  });
}

// Takes `element` over on success only; after a refusal it is still the caller's to destroy. The
// kind of the element is not compared with those already in the list.
std::int32_t zorvane_dynamic_value_push(ZorvaneDynamicValue* collection,
                                        ZorvaneDynamicValue* element) {
  return on_cell<DynamicValueCell>(
      collection, "collection", {{element, "element"}}, [&](DynamicValue& c) -> std::int32_t {
        auto* e = open<DynamicValueCell>(element);
        // A collection pushed into itself would be moved into its own list and have its cell freed
        // while `c` still refers to it.
        if (e == nullptr || &e->value == &c) return ZorvaneBadParameter;
        auto* list =
            c.kind() == Kind::Sequence ? c.get_if<Kind::Sequence>() : c.get_if<Kind::Array>();
        // This comes before `take_value`, so a wrong collection does not cost the caller the
        // element.
        if (list == nullptr) return ZorvaneWrongValueKind;
        list->values().push_back(take_value(e));
        return ZorvaneOk;
      });
}

// Takes the key and the value over together or, when a check refuses the call, neither of them.
std::int32_t zorvane_dynamic_value_map_insert(ZorvaneDynamicValue* map, ZorvaneDynamicValue* key,
                                              ZorvaneDynamicValue* value) {
  return on_cell<DynamicValueCell>(
      map, "map", {{key, "key"}, {value, "value"}}, [&](DynamicValue& m) -> std::int32_t {
        auto* k = open<DynamicValueCell>(key);
        auto* v = open<DynamicValueCell>(value);
        // The three handles must differ pairwise, since two of them are emptied and freed while
        // the map is still in use.
        if (k == nullptr || v == nullptr || k == v || &k->value == &m || &v->value == &m) {
          return ZorvaneBadParameter;
        }
        auto* entries = m.get_if<Kind::Map>();
        if (entries == nullptr) return ZorvaneWrongValueKind;
        // The entry is appended with no search for an equal key: inserting one key twice gives two
        // entries and a length of 2.
        entries->emplace_back(take_value(k), take_value(v));
        return ZorvaneOk;
      });
}

// Returns nothing, so a handle that cannot be opened is passed over silently. The cell goes first,
// then the tree through `release_value`, which keeps deep nesting off the call stack.
void zorvane_dynamic_value_destroy(ZorvaneDynamicValue* value) {
  auto* cell = open<DynamicValueCell>(value);
  if (cell == nullptr) return;
  // No exception may leave a function called from C, and there is no return code to report one
  // with.
  try {
    release_value(take_value(cell));
  } catch (...) {
    // Only the worklist allocates; what it could not take is freed as it
    // stands.
  }
}

// The enumerator's number goes out as it is, so reordering `DynamicValueKind` would change what C
// callers read.
std::int32_t zorvane_dynamic_value_kind(const ZorvaneDynamicValue* value, std::int32_t* out) {
  return on_value(value, out, [&](const DynamicValue& v) {
    *out = static_cast<std::int32_t>(v.kind());
    return static_cast<std::int32_t>(ZorvaneOk);
  });
}

// This and the conversions after it leave the choice of accepted kinds to the value's own
// accessor; a refusal becomes 201 in `convert`.
std::int32_t zorvane_dynamic_value_as_bool(const ZorvaneDynamicValue* value, std::uint8_t* out) {
  return convert(value, out, [](const DynamicValue& v) { return v.as_bool(); });
}
std::int32_t zorvane_dynamic_value_as_i8(const ZorvaneDynamicValue* value, std::int8_t* out) {
  return convert(value, out, [](const DynamicValue& v) { return v.as_i8(); });
}
std::int32_t zorvane_dynamic_value_as_i16(const ZorvaneDynamicValue* value, std::int16_t* out) {
  return convert(value, out, [](const DynamicValue& v) { return v.as_i16(); });
}
std::int32_t zorvane_dynamic_value_as_i32(const ZorvaneDynamicValue* value, std::int32_t* out) {
  return convert(value, out, [](const DynamicValue& v) { return v.as_i32(); });
}
std::int32_t zorvane_dynamic_value_as_i64(const ZorvaneDynamicValue* value, std::int64_t* out) {
  return convert(value, out, [](const DynamicValue& v) { return v.as_i64(); });
}
std::int32_t zorvane_dynamic_value_as_u8(const ZorvaneDynamicValue* value, std::uint8_t* out) {
  return convert(value, out, [](const DynamicValue& v) { return v.as_u8(); });
}
std::int32_t zorvane_dynamic_value_as_u16(const ZorvaneDynamicValue* value, std::uint16_t* out) {
  return convert(value, out, [](const DynamicValue& v) { return v.as_u16(); });
}
std::int32_t zorvane_dynamic_value_as_u32(const ZorvaneDynamicValue* value, std::uint32_t* out) {
  return convert(value, out, [](const DynamicValue& v) { return v.as_u32(); });
}
std::int32_t zorvane_dynamic_value_as_u64(const ZorvaneDynamicValue* value, std::uint64_t* out) {
  return convert(value, out, [](const DynamicValue& v) { return v.as_u64(); });
}
std::int32_t zorvane_dynamic_value_as_f32(const ZorvaneDynamicValue* value, float* out) {
  return convert(value, out, [](const DynamicValue& v) { return v.as_f32(); });
}
std::int32_t zorvane_dynamic_value_as_f64(const ZorvaneDynamicValue* value, double* out) {
  return convert(value, out, [](const DynamicValue& v) { return v.as_f64(); });
}
// A code point above 255 gives 0.
std::int32_t zorvane_dynamic_value_as_char8(const ZorvaneDynamicValue* value, char* out) {
  // U+00E9 gives the byte 0xE9, while U+0141 gives 0 and not its low byte 0x41.
  return convert(value, out, [](const DynamicValue& v) {
    return v.as_char().map(
        [](char32_t c) { return static_cast<char>(static_cast<unsigned char>(c > 0xFF ? 0 : c)); });
  });
}

// Reads the payload of exactly this kind: a Bitset or a Uint64 is refused with 201, though each is
// made from the same C type.
std::int32_t zorvane_dynamic_value_as_bitmask(const ZorvaneDynamicValue* value,
                                              std::uint64_t* out) {
  return on_value(value, out, [&](const DynamicValue& v) -> std::int32_t {
    const auto* bits = v.get_if<Kind::Bitmask>();
    if (bits == nullptr) return ZorvaneWrongValueKind;
    *out = *bits;
    return ZorvaneOk;
  });
}

std::int32_t zorvane_dynamic_value_as_bitset(const ZorvaneDynamicValue* value, std::uint64_t* out) {
  return on_value(value, out, [&](const DynamicValue& v) -> std::int32_t {
    const auto* bits = v.get_if<Kind::Bitset>();
    if (bits == nullptr) return ZorvaneWrongValueKind;
    *out = *bits;
    return ZorvaneOk;
  });
}

// A map counts its entries, not keys and values apart, so valid indices for its parts run from 0
// to the length - 1. Text has no length here and gives 201.
std::int32_t zorvane_dynamic_value_len(const ZorvaneDynamicValue* value, std::size_t* out) {
  return on_value(value, out, [&](const DynamicValue& v) -> std::int32_t {
    if (const auto* list = list_of(v)) {
      *out = list->size();
    } else if (const auto* entries = v.get_if<Kind::Map>()) {
      *out = entries->size();
    } else {
      return ZorvaneWrongValueKind;
    }
    return ZorvaneOk;
  });
}

std::int32_t zorvane_dynamic_value_element(const ZorvaneDynamicValue* value, std::size_t index,
                                           ZorvaneDynamicValue** out) {
  return copy_part(value, out, [&](const DynamicValue& v, std::int32_t& code) {
    const auto* list = list_of(v);
    if (list == nullptr) {
      code = ZorvaneWrongValueKind;
      return DynamicValue();
    }
    if (index >= list->size()) {
      code = ZorvaneNotFound;
      return DynamicValue();
    }
    // A list with element objects is copied from in place. A packed one has no object to refer to,
    // so `get` makes the element below.
    if (const auto* objects = list->value_objects()) return copy_value((*objects)[index]);
    auto element = list->get(index);
    if (!element) {
      code = ZorvaneNotFound;
      return DynamicValue();
    }
    // The move is spelled out because `*element` is not a plain local name, and returning it as it
    // stands would copy the value.
    return std::move(*element);
  });
}

std::int32_t zorvane_dynamic_value_map_key(const ZorvaneDynamicValue* value, std::size_t index,
                                           ZorvaneDynamicValue** out) {
  return map_part(value, index, out, true);
}

std::int32_t zorvane_dynamic_value_map_value(const ZorvaneDynamicValue* value, std::size_t index,
                                             ZorvaneDynamicValue** out) {
  return map_part(value, index, out, false);
}

std::int32_t zorvane_dynamic_value_union_discriminator(const ZorvaneDynamicValue* value,
                                                       ZorvaneDynamicValue** out) {
  return union_part(value, out, true);
}

std::int32_t zorvane_dynamic_value_union_value(const ZorvaneDynamicValue* value,
                                               ZorvaneDynamicValue** out) {
  return union_part(value, out, false);
}

// The new data handle is made from a structure that is only read, so the value keeps its own. The
// two handles are destroyed separately.
std::int32_t zorvane_dynamic_value_as_struct(const ZorvaneDynamicValue* value,
                                             ZorvaneDynamicData** out) {
  return on_value(value, out, [&](const DynamicValue& v) -> std::int32_t {
    const auto* data = v.struct_data();
    if (data == nullptr) return ZorvaneWrongValueKind;
    *out = make_handle<ZorvaneDynamicData, DynamicDataCell>(*data);
    return ZorvaneOk;
  });
}

}  // extern "C"
