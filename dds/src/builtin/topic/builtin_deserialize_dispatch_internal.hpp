#pragma once

// How the builtin type supports pick the decoder of a payload: a parameter list goes to the
// record's list reader whatever was asked; otherwise the caller's representation request, or
// without one the encapsulation id, chooses the XCDR1 or the XCDR2 road. Each support names
// its decoders in a `Codec`:
//   using Sample = ...;
//   static SerializeResult<Sample> from_parameter_list(Bytes whole_payload);
//     (optional: a type without a parameter-list form leaves it out, and its PL ids then take
//     the XCDR1 road)
//   static SerializeResult<Sample> read_xcdr1(Xcdr1Reader& body);
//   static SerializeResult<Sample> read_xcdr2(const Xcdr2Reader& body, bool delimited);
// `read_xcdr2` gets a reader at the body's start and copies it for each layout it tries.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "infrastructure/error.hpp"
#include "serialize/cdr/xcdr1_reader.hpp"
#include "serialize/cdr/xcdr2_reader.hpp"
#include "serialize/error.hpp"
#include "xtypes/boxed_sample.hpp"
#include "xtypes/type_support_defaults.hpp"

namespace zorvane::builtin::topic {

namespace dispatch {

using Bytes = std::span<const std::uint8_t>;
using infrastructure::DdsResult;

enum class Road : std::uint8_t { ParameterList, Xcdr1, Xcdr2, Xcdr2Delimited };

// The road of `data` (encapsulation header first) under `request` (null for none). Fails with
// "Invalid data length" when there is no request and fewer than 2 octets. Without
// `parameter_lists` a PL id is no road of its own.
DdsResult<Road> choose_road(Bytes data, const xtypes::RepresentationRequest* request,
                            bool parameter_lists);

// The XCDR1 input over the body; fails with the codec texts for fewer than 4 octets and for an
// id of 4 or more. Big-endian for even ids.
DdsResult<serialize::cdr::Xcdr1Reader> open_xcdr1(Bytes data);
// The XCDR2 reader over the body; fails with the codec texts for fewer than 4 octets and for
// ids other than 0-3 and 6-11. Big-endian for even ids; XCDR2 alignment from id 6 on.
DdsResult<serialize::cdr::Xcdr2Reader> open_xcdr2(Bytes data);

// True when the segments start with a CDR header (00 00 or 00 01) and are read in place.
bool reads_segments_in_place(std::span<const Bytes> segments);
// The XCDR1 input over the body of in-place segments; `InsufficientData` text for fewer than 4
// octets in all.
DdsResult<serialize::cdr::Xcdr1Reader> open_xcdr1_segments(std::span<const Bytes> segments);

// A codec failure as the type supports report it: `Error` with its display text.
inline tl::unexpected<infrastructure::DdsError> codec_failure(const serialize::SerializeError& e) {
  return infrastructure::fail_with(e.to_string());
}

template <class T>
DdsResult<xtypes::BoxedSample> boxed(serialize::SerializeResult<T>&& value) {
  if (!value) return codec_failure(value.error());
  return xtypes::BoxedSample::of(std::move(*value));
}

template <class Codec>
inline constexpr bool kReadsParameterLists = requires {
  &Codec::from_parameter_list;
};

}  // namespace dispatch

template <class Codec>
infrastructure::DdsResult<xtypes::BoxedSample> deserialize_builtin(
    dispatch::Bytes data, const xtypes::RepresentationRequest* request) {
  auto road = dispatch::choose_road(data, request, dispatch::kReadsParameterLists<Codec>);
  if (!road) return tl::unexpected(std::move(road.error()));
  if constexpr (dispatch::kReadsParameterLists<Codec>) {
    if (*road == dispatch::Road::ParameterList) {
      auto sample = Codec::from_parameter_list(data);
      if (!sample) return infrastructure::fail_with(std::string(sample.error().text()));
      return xtypes::BoxedSample::of(std::move(*sample));
    }
  }
  if (*road == dispatch::Road::Xcdr1) {
    auto in = dispatch::open_xcdr1(data);
    if (!in) return tl::unexpected(std::move(in.error()));
    return dispatch::boxed(Codec::read_xcdr1(*in));
  }
  auto reader = dispatch::open_xcdr2(data);
  if (!reader) return tl::unexpected(std::move(reader.error()));
  return dispatch::boxed(Codec::read_xcdr2(*reader, *road == dispatch::Road::Xcdr2Delimited));
}

// CDR payloads are read across the segments without copying; anything else is joined and
// decoded as one payload.
template <class Codec>
infrastructure::DdsResult<xtypes::BoxedSample> deserialize_builtin_segments(
    std::span<const dispatch::Bytes> segments, const xtypes::RepresentationRequest* request) {
  if (!dispatch::reads_segments_in_place(segments)) {
    const auto joined = xtypes::join_segments(segments);
    return deserialize_builtin<Codec>(joined, request);
  }
  auto in = dispatch::open_xcdr1_segments(segments);
  if (!in) return tl::unexpected(std::move(in.error()));
  return dispatch::boxed(Codec::read_xcdr1(*in));
}

}  // namespace zorvane::builtin::topic
