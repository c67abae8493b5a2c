#pragma once

// The XCDR forms of the endpoint discovery records, written once for both records over a
// table of their members. Each record lists its members as a tuple of `EndpointMember`s in the
// order its writers emit them; the member id is the RTPS parameter id of the same field.
//
// Forms: XCDR1 is a parameter list closed by 0x3f02, XCDR2 a DHEADER and EMHEADER members (the
// mutable layout). The type supports also read two looser XCDR2 layouts over the same table: a
// per-member layout (each member behind a byte count) and a plain layout (the values back to
// back); in both an optional member is a presence octet, then the value when it is non-zero.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "infrastructure/qos/data_representation.hpp"
#include "infrastructure/qos/qos_codec.hpp"
#include "serialize/byte_cursor.hpp"
#include "serialize/cdr/primitives.hpp"
#include "serialize/cdr/xcdr1_reader.hpp"
#include "serialize/cdr/xcdr1_writer.hpp"
#include "serialize/cdr/xcdr2_reader.hpp"
#include "serialize/cdr/xcdr2_writer.hpp"
#include "types/guid.hpp"
#include "types/guid_xcdr1_codec.hpp"
#include "types/identity_codec.hpp"
#include "xtypes/type_codec.hpp"
#include "xtypes/type_identifier.hpp"
#include "xtypes/type_identifier_read.hpp"
#include "xtypes/type_object.hpp"

namespace zorvane::builtin::topic::endpoint_xcdr {

namespace cdr = serialize::cdr;
using serialize::SerializeError;
using serialize::SerializeResult;

// The value forms of one member type: `write1`/`read1` in XCDR1, `write2`/`read2` in XCDR2.
// The policy types use their own codecs.
template <class T>
struct ValueCodec {
  static SerializeResult<void> write1(const T& v, cdr::Xcdr1Writer& w) {
    return cdr::serialize_xcdr1(v, w);
  }
  static SerializeResult<void> write2(const T& v, cdr::Xcdr2Writer& w) {
    return cdr::serialize_xcdr2(v, w);
  }
  static SerializeResult<T> read1(cdr::Xcdr1Reader& in) { return cdr::deserialize_xcdr1<T>(in); }
  static SerializeResult<T> read2(cdr::Xcdr2Reader& r) { return cdr::deserialize_xcdr2<T>(r); }
};

template <>
struct ValueCodec<types::Guid> {
  using Guid = types::Guid;
  static SerializeResult<void> write1(const Guid& v, cdr::Xcdr1Writer& w) {
    cdr::serialize_xcdr1(v, w);
    return {};
  }
  static SerializeResult<void> write2(const Guid& v, cdr::Xcdr2Writer& w) {
    cdr::serialize_xcdr2(v, w);
    return {};
  }
  static SerializeResult<Guid> read1(cdr::Xcdr1Reader& in) {
    return cdr::deserialize_xcdr1<Guid>(in);
  }
  static SerializeResult<Guid> read2(cdr::Xcdr2Reader& r) { return cdr::deserialize_guid_xcdr2(r); }
};

// The representation ids: the XCDR1 list reader takes its count on trust and reads elements
// until the data ends, into whatever follows the member, so the count is checked against the
// bytes that remain first.
template <>
struct ValueCodec<infrastructure::qos::DataRepresentationQosPolicy> {
  using Policy = infrastructure::qos::DataRepresentationQosPolicy;
  static SerializeResult<void> write1(const Policy& v, cdr::Xcdr1Writer& w) {
    return cdr::serialize_xcdr1(v, w);
  }
  static SerializeResult<void> write2(const Policy& v, cdr::Xcdr2Writer& w) {
    return cdr::serialize_xcdr2(v, w);
  }
  static SerializeResult<Policy> read1(cdr::Xcdr1Reader& in) {
    cdr::Xcdr1Reader peek = in;
    auto count = peek.read_u32();
    if (!count) return tl::unexpected(count.error());
    if (!peek.fits(*count, 4)) return serialize::insufficient_data();
    return cdr::deserialize_xcdr1<Policy>(in);
  }
  static SerializeResult<Policy> read2(cdr::Xcdr2Reader& r) {
    return cdr::deserialize_xcdr2<Policy>(r);
  }
};

template <>
struct ValueCodec<std::string> {
  template <class W>
  static SerializeResult<void> write(const std::string& v, W& w) {
    cdr::write_string(w, v);
    return {};
  }
  static SerializeResult<void> write1(const std::string& v, cdr::Xcdr1Writer& w) {
    return write(v, w);
  }
  static SerializeResult<void> write2(const std::string& v, cdr::Xcdr2Writer& w) {
    return write(v, w);
  }
  static SerializeResult<std::string> read1(cdr::Xcdr1Reader& in) { return in.read_string(); }
  static SerializeResult<std::string> read2(cdr::Xcdr2Reader& r) { return r.read_string(); }
};

template <>
struct ValueCodec<std::uint32_t> {
  template <class W>
  static SerializeResult<void> write(std::uint32_t v, W& w) {
    w.write_u32(v);
    return {};
  }
  static SerializeResult<void> write1(std::uint32_t v, cdr::Xcdr1Writer& w) { return write(v, w); }
  static SerializeResult<void> write2(std::uint32_t v, cdr::Xcdr2Writer& w) { return write(v, w); }
  static SerializeResult<std::uint32_t> read1(cdr::Xcdr1Reader& in) { return in.read_u32(); }
  static SerializeResult<std::uint32_t> read2(cdr::Xcdr2Reader& r) { return r.read_u32(); }
};

// The key hash: 16 raw octets in both forms.
template <>
struct ValueCodec<std::array<std::uint8_t, 16>> {
  using Octets = std::array<std::uint8_t, 16>;
  template <class W>
  static SerializeResult<void> write(const Octets& v, W& w) {
    cdr::write_octet_array(w, v);
    return {};
  }
  static SerializeResult<void> write1(const Octets& v, cdr::Xcdr1Writer& w) { return write(v, w); }
  static SerializeResult<void> write2(const Octets& v, cdr::Xcdr2Writer& w) { return write(v, w); }
  static SerializeResult<Octets> read1(cdr::Xcdr1Reader& in) { return in.read_octet_array<16>(); }
  static SerializeResult<Octets> read2(cdr::Xcdr2Reader& r) { return r.read_octet_array<16>(); }
};

template <>
struct ValueCodec<xtypes::TypeIdentifier> {
  using Id = xtypes::TypeIdentifier;
  static SerializeResult<void> write1(const Id& v, cdr::Xcdr1Writer& w) {
    cdr::serialize_xcdr1(v, w);
    return {};
  }
  static SerializeResult<void> write2(const Id& v, cdr::Xcdr2Writer& w) {
    cdr::serialize_xcdr2(v, w);
    return {};
  }
  static SerializeResult<Id> read1(cdr::Xcdr1Reader& in) { return cdr::deserialize_xcdr1<Id>(in); }
  static SerializeResult<Id> read2(cdr::Xcdr2Reader& r) { return cdr::deserialize_xcdr2<Id>(r); }
};

template <>
struct ValueCodec<xtypes::TypeObject> {
  using Object = xtypes::TypeObject;
  static SerializeResult<void> write1(const Object& v, cdr::Xcdr1Writer& w) {
    cdr::serialize_xcdr1(v, w);
    return {};
  }
  static SerializeResult<void> write2(const Object& v, cdr::Xcdr2Writer& w) {
    cdr::write_type_object_xcdr2(v, w);
    return {};
  }
  static SerializeResult<Object> read1(cdr::Xcdr1Reader& in) {
    return cdr::read_type_object_xcdr1(in);
  }
  static SerializeResult<Object> read2(cdr::Xcdr2Reader& r) {
    return cdr::read_type_object_xcdr2(r);
  }
};

template <class T>
struct OptionalValue : std::false_type {
  using type = T;
};
template <class T>
struct OptionalValue<std::optional<T>> : std::true_type {
  using type = T;
};

// One member of a record: its id, its name (for the missing-field text) and its field, which
// may belong to a base of the record. A `std::optional` field is an optional member.
template <class Owner, class Field>
struct EndpointMember {
  using Value = typename OptionalValue<Field>::type;
  using Codec = ValueCodec<Value>;
  static constexpr bool kOptional = OptionalValue<Field>::value;

  std::uint32_t id;
  std::string_view name;
  Field Owner::*field;

  const Field& of(const auto& record) const { return record.*field; }
  // Stores a decoded value; an optional member becomes present, a repeated one replaces.
  void store(auto& record, Value&& value) const { record.*field = std::move(value); }
};

template <class Owner, class Field>
constexpr EndpointMember<Owner, Field> member(std::uint32_t id, std::string_view name,
                                              Field Owner::*field) {
  return {id, name, field};
}

// Calls `f(member, index)` for each member in table order; stops at the first call that
// answers false and then answers false.
template <class Members, class F>
bool each_member(const Members& members, F&& f) {
  return std::apply(
      [&](const auto&... m) {
        std::size_t index = 0;
        return (f(m, index++) && ...);
      },
      members);
}

inline constexpr std::size_t kMaxMembers = 32;

// Which members a reader has met.
struct SeenMembers {
  std::array<bool, kMaxMembers> seen{};
};

// The first required member the reader has not met, as "Missing required field: <name>".
template <class Members>
SerializeResult<void> check_required(const Members& members, const SeenMembers& seen) {
  std::string_view missing;
  each_member(members, [&](const auto& m, std::size_t index) {
    if (std::decay_t<decltype(m)>::kOptional || seen.seen[index]) return true;
    missing = m.name;
    return false;
  });
  if (missing.empty()) return {};
  return tl::unexpected(
      SerializeError::deserialization(fmt::format("Missing required field: {}", missing)));
}

// Reads the member with `id`, if the record has it, with `read(member)` answering its value.
// Answers whether it had the member; the first failure is the error.
template <class Record, class Members, class Read>
SerializeResult<bool> read_member_by_id(const Members& members, std::uint32_t id, Record& record,
                                        SeenMembers& seen, Read&& read) {
  SerializeResult<bool> result = false;
  each_member(members, [&](const auto& m, std::size_t index) {
    if (m.id != id) return true;
    auto value = read(m);
    if (!value) {
      result = tl::unexpected(std::move(value.error()));
    } else {
      m.store(record, std::move(*value));
      seen.seen[index] = true;
      result = true;
    }
    return false;
  });
  return result;
}

// Moves `cursor` to `data_start + size` when the member read less than that; the end of the
// data bounds the move.
template <class Cursor>
SerializeResult<void> skip_rest(Cursor& cursor, std::size_t data_start, std::uint64_t size,
                                std::size_t data_size) {
  const std::uint64_t end = std::uint64_t{data_start} + size;
  if (cursor.pos() >= end) return {};
  if (end > data_size) return serialize::insufficient_data();
  cursor.set_pos(static_cast<std::size_t>(end));
  return {};
}

template <class Record, class Members>
SerializeResult<void> write_xcdr1(const Record& record, const Members& members,
                                  cdr::Xcdr1Writer& w) {
  SerializeResult<void> result;
  each_member(members, [&](const auto& m, std::size_t) {
    using M = std::decay_t<decltype(m)>;
    const auto& field = m.of(record);
    const typename M::Value* value;
    if constexpr (M::kOptional) {
      if (!field) return true;
      value = &*field;
    } else {
      value = &field;
    }
    result = w.write_member(m.id, false,
                            [&](cdr::Xcdr1Writer& out) { return M::Codec::write1(*value, out); });
    return result.has_value();
  });
  if (!result) return result;
  w.write_sentinel();
  return {};
}

template <class Record, class Members>
SerializeResult<void> write_xcdr2(const Record& record, const Members& members,
                                  cdr::Xcdr2Writer& w) {
  const std::size_t dheader = w.reserve_dheader();
  SerializeResult<void> result;
  each_member(members, [&](const auto& m, std::size_t) {
    using M = std::decay_t<decltype(m)>;
    const auto& field = m.of(record);
    const typename M::Value* value;
    if constexpr (M::kOptional) {
      if (!field) return true;
      value = &*field;
    } else {
      value = &field;
    }
    result = w.write_member(m.id, false, cdr::LengthHint::None,
                            [&](cdr::Xcdr2Writer& out) { return M::Codec::write2(*value, out); });
    return result.has_value();
  });
  if (!result) return result;
  w.finish_dheader(dheader);
  return {};
}

// The mutable XCDR2 layout. Each round consumes at least the 4-byte EMHEADER, so the loop ends
// with the data.
template <class Record, class Members>
SerializeResult<Record> read_xcdr2(cdr::Xcdr2Reader& r, const Members& members) {
  auto header = r.read_dheader();
  if (!header) return tl::unexpected(header.error());
  const std::uint64_t end = std::uint64_t{header->start} + header->size;
  Record record;
  SeenMembers seen;
  const std::size_t data_size = r.data().size();
  while (r.pos() < end) {
    // Padding after the last member that the DHEADER counts is not another member.
    const std::size_t aligned = serialize::aligned_position(r.pos(), r.origin(), 4);
    if (aligned >= end) break;
    auto em = r.read_emheader();
    if (!em) return tl::unexpected(em.error());
    const std::size_t data_start = r.pos();
    auto known = read_member_by_id(members, em->member_id, record, seen, [&](const auto& m) {
      return std::decay_t<decltype(m)>::Codec::read2(r);
    });
    if (!known) return tl::unexpected(std::move(known.error()));
    if (auto skipped = skip_rest(r, data_start, em->member_size, data_size); !skipped) {
      return tl::unexpected(std::move(skipped.error()));
    }
  }
  if (auto done = r.finish_dheader(*header); !done) return tl::unexpected(done.error());
  if (auto required = check_required(members, seen); !required) {
    return tl::unexpected(std::move(required.error()));
  }
  return record;
}

// The XCDR1 parameter list. Each round consumes at least a 4-byte parameter header; a list
// without its 0x3f02 end fails at the end of the data.
template <class Record, class Members>
SerializeResult<Record> read_xcdr1(cdr::Xcdr1Reader& in, const Members& members) {
  Record record;
  SeenMembers seen;
  for (;;) {
    auto header = in.read_parameter_header();
    if (!header) return tl::unexpected(header.error());
    if (header->form == cdr::ParameterHeader::Form::ListEnd) break;
    const std::size_t data_start = in.pos();
    auto known = read_member_by_id(members, header->id, record, seen, [&](const auto& m) {
      return std::decay_t<decltype(m)>::Codec::read1(in);
    });
    if (!known) return tl::unexpected(std::move(known.error()));
    if (auto skipped = skip_rest(in, data_start, header->length, in.available()); !skipped) {
      return tl::unexpected(std::move(skipped.error()));
    }
  }
  if (auto required = check_required(members, seen); !required) {
    return tl::unexpected(std::move(required.error()));
  }
  return record;
}

// One member's value in the per-member and plain layouts: an optional member is its presence
// octet and, when that is non-zero, its value; the data ending where the octet would stand
// leaves it absent.
template <class M, class Record>
SerializeResult<void> read_loose_value(cdr::Xcdr2Reader& r, const M& m, Record& record) {
  if constexpr (M::kOptional) {
    if (r.remaining() == 0) return {};
    auto present = r.read_u8();
    if (!present) return tl::unexpected(present.error());
    if (*present == 0) return {};
  }
  auto value = M::Codec::read2(r);
  if (!value) return tl::unexpected(std::move(value.error()));
  m.store(record, std::move(*value));
  return {};
}

// Every member in table order behind a 32-bit byte count; a count beyond what the member read
// skips the rest, a smaller one is ignored. Bytes after the last member are ignored.
template <class Record, class Members>
SerializeResult<Record> read_per_member(cdr::Xcdr2Reader& r, const Members& members) {
  Record record;
  SerializeResult<void> result;
  each_member(members, [&](const auto& m, std::size_t) {
    auto count = r.read_u32();
    if (!count) {
      result = tl::unexpected(count.error());
      return false;
    }
    const std::size_t data_start = r.pos();
    result = read_loose_value(r, m, record);
    if (result) result = skip_rest(r, data_start, *count, r.data().size());
    return result.has_value();
  });
  if (!result) return tl::unexpected(std::move(result.error()));
  return record;
}

// Every member's value in table order, with no header and no counts.
template <class Record, class Members>
SerializeResult<Record> read_plain(cdr::Xcdr2Reader& r, const Members& members) {
  Record record;
  SerializeResult<void> result;
  each_member(members, [&](const auto& m, std::size_t) {
    result = read_loose_value(r, m, record);
    return result.has_value();
  });
  if (!result) return tl::unexpected(std::move(result.error()));
  return record;
}

}  // namespace zorvane::builtin::topic::endpoint_xcdr
