/*
 * Reads a parameter list whose items follow one another without padding. The overloads taking
 * bytes open an Xcdr1Reader and end in the loop of the one taking a reader, which leaves that
 * reader just past the sentinel.
 */
#include "builtin/parameter_list/legacy_parameter_list.hpp"

#include "builtin/parameter_list/parameter_id.hpp"

namespace zorvane::builtin::parameter_list {

namespace {

// A 16-bit field wherever it lies: the items are not aligned.
serialize::SerializeResult<std::uint16_t> read_field(serialize::cdr::Xcdr1Reader& input) {
  auto raw = input.read_octet_array<2>();
  if (!raw) return tl::unexpected(raw.error());
  return serialize::load_value<std::uint16_t>(raw->data(), input.swap());
}

}  // namespace

serialize::SerializeResult<LegacyParameterList> read_legacy_parameter_list(
    serialize::cdr::Xcdr1Reader& input) {
  LegacyParameterList list;
  while (true) {
    auto id = read_field(input);
    if (!id) return tl::unexpected(id.error());
    auto length = read_field(input);
    if (!length) return tl::unexpected(length.error());
    // Checked before resizing and copying, so a length larger than the remaining input neither
    // allocates nor reads past the end.
    if (!input.fits(*length, 1)) return serialize::insufficient_data();
    LegacyParameter item;
    item.parameter_id = known_parameter_id(*id);
    item.length = *length;
    item.value.resize(*length);
    input.copy_at(input.pos(), item.value.data(), *length);
    // copy_at is given its position explicitly, so the reader is moved past the value here.
    input.set_pos(input.pos() + *length);
    // Tested after the value is consumed: a sentinel of length 4 also takes its 4 bytes.
    if (item.parameter_id == pid(ParameterId::PID_SENTINEL)) return list;
    list.push_back(std::move(item));
  }
}

serialize::SerializeResult<LegacyParameterList> read_legacy_parameter_list_at(
    std::span<const std::uint8_t> bytes, bool big_endian) {
  // needs_swap is passed whether the data is little-endian, hence the negation.
  serialize::cdr::Xcdr1Reader input(bytes, serialize::needs_swap(!big_endian));
  return read_legacy_parameter_list(input);
}

serialize::SerializeResult<LegacyParameterList> read_legacy_parameter_list(
    std::span<const std::uint8_t> bytes, bool big_endian) {
  return read_legacy_parameter_list_at(bytes, big_endian);
}

}  // namespace zorvane::builtin::parameter_list
