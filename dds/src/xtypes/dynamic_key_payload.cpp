// Key-only payloads (disposes and unregistrations) of a dynamic type support: the key holder
// behind an encapsulation header, written and read by that header.
#include <optional>

#include "serialize/byte_order.hpp"
#include "serialize/error.hpp"
#include "xtypes/dynamic_key.hpp"
#include "xtypes/dynamic_serialization_internal.hpp"
#include "xtypes/dynamic_type_support.hpp"

namespace zorvane::xtypes {
namespace {

using infrastructure::AnyValueRef;
using infrastructure::DdsError;
using infrastructure::DdsResult;

constexpr std::size_t kKeyPayloadHeaderSize = 4;
// The size of a key hash.
constexpr std::size_t kHashSizedPayload = 16;

// Pads the payload to a multiple of 4 and records the count in the options' last two bits, as
// readers that strip the padding expect.
std::vector<std::uint8_t> padded(std::vector<std::uint8_t> payload) {
  const std::size_t pad = (4 - payload.size() % 4) % 4;
  payload.resize(payload.size() + pad, 0);
  payload[3] = static_cast<std::uint8_t>(pad);
  return payload;
}

// Some XCDR1 readers take a key-only payload of at most 16 bytes for the key hash itself and
// so dispose an instance that never existed. Zero words after the padded key (readers of the
// key ignore what follows it) keep the payload longer than that, and such readers then use the
// key hash sent beside it.
std::vector<std::uint8_t> beyond_hash_size(std::vector<std::uint8_t> payload) {
  if (payload.size() <= kHashSizedPayload) payload.resize(kHashSizedPayload + 4, 0);
  return payload;
}

// How a key payload's body is laid out, from its encapsulation identifier.
struct BodyForm {
  bool known = false;  // CDR, PL_CDR (XCDR1), CDR2, D_CDR2 or PL_CDR2 (XCDR2)
  bool little_endian = false;
  bool xcdr2 = true;
};

BodyForm body_form(std::uint16_t id) {
  if (id <= 0x0003) return {true, (id & 1) != 0, false};
  if (id >= 0x0006 && id <= 0x000B) return {true, (id & 1) != 0, true};
  return {};
}

// Earlier releases wrote a big-endian DHEADER before the key under D_CDR2_BE. The key holder
// is final, so the DHEADER reading is taken only where it is consistent: the word equals the
// bytes after it, and the key read from those bytes ends exactly there. A key written without
// it meets both only if its first word happened to count the rest and the rest were a whole
// key again, which a string key (no NUL inside) never is.
bool behind_old_dheader(std::span<const std::uint8_t> body, const DynamicTypePtr& type) {
  if (body.size() < 4) return false;
  const auto length =
      serialize::load_value<std::uint32_t>(body.data(), serialize::needs_swap(false));
  if (length != body.size() - 4 || length == 0) return false;
  auto r = key_reader(body.subspan(4));
  return deserialize_key_members(r, type).has_value() && r.pos() == length;
}

}  // namespace

DdsResult<BoxedSample> DynamicTypeSupport::deserialize_key_payload(Bytes payload) const {
  if (payload.size() < kKeyPayloadHeaderSize) return deserialize_key(payload);
  // The encapsulation identifier is big-endian whatever the body's order.
  const auto id =
      serialize::load_value<std::uint16_t>(payload.data(), serialize::needs_swap(false));
  Bytes body = payload.subspan(kKeyPayloadHeaderSize);
  const BodyForm form = body_form(id);
  // An identifier of no XCDR edition: the bytes are taken in the key form, as ever.
  if (!form.known) return deserialize_key(body);
  const std::size_t pad = payload[3] & 0x03;
  if (pad > body.size()) {
    return infrastructure::fail_with(serialize::SerializeError::insufficient_data().to_string());
  }
  body = body.first(body.size() - pad);
  if (id == 0x0008 && behind_old_dheader(body, dynamic_type_)) body = body.subspan(4);
  if (body.empty()) return BoxedSample::of(DynamicData(dynamic_type_));
  const bool swap = serialize::needs_swap(form.little_endian);
  auto sample = [&] {
    if (form.xcdr2) {
      serialize::cdr::Xcdr2Reader r(body, 0, swap, true);
      return deserialize_key_members(r, dynamic_type_);
    }
    serialize::cdr::Xcdr1Reader r(body, swap);
    return deserialize_key_members_xcdr1(r, dynamic_type_);
  }();
  if (!sample) return infrastructure::fail_with(std::move(sample.error()));
  return BoxedSample::of(std::move(*sample));
}

DdsResult<serialize::SharedBytes> DynamicTypeSupport::serialize_key_payload(
    AnyValueRef sample, const RepresentationRequest& request) const {
  const DynamicData* data = sample.get<DynamicData>();
  if (data == nullptr) return infrastructure::fail_with("Expected DynamicData type");
  if (request.representation == RepresentationRequest::kXcdr1) {
    auto xcdr1 = serialize_key_payload_xcdr1(*data);
    if (!xcdr1) return infrastructure::fail_with(std::move(xcdr1.error()));
    return serialize::SharedBytes(beyond_hash_size(padded(std::move(*xcdr1))));
  }
  // The key holder is final: no DHEADER, whatever the type's extensibility; the identifier
  // still names the type's encoding (D_CDR2 for appendable and mutable types).
  auto key = serialize_key_members(*data);
  if (!key) return infrastructure::fail_with(std::move(key.error()));
  const std::uint8_t id = request.extensibility != 0 ? 0x08 : 0x06;  // D_CDR2_BE, CDR2_BE
  std::vector<std::uint8_t> out;
  out.reserve(kKeyPayloadHeaderSize + key->size() + 3);
  out = {0x00, id, 0x00, 0x00};
  out.insert(out.end(), key->begin(), key->end());
  return serialize::SharedBytes(padded(std::move(out)));
}

}  // namespace zorvane::xtypes
