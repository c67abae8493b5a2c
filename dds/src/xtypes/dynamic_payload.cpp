// Encapsulated payloads of dynamic samples: the header that names the body's form, and the
// choice of reader from it.
#include "serialize/cdr/encapsulation.hpp"
#include "serialize/cdr/representation_id.hpp"
#include "xtypes/dynamic_decode_scope_internal.hpp"
#include "xtypes/dynamic_flat_read_internal.hpp"
#include "xtypes/dynamic_flat_write_internal.hpp"
#include "xtypes/dynamic_serialization_internal.hpp"

namespace zorvane::xtypes {
namespace {

using namespace serialize::cdr;

constexpr std::size_t kPayloadCapacity = 256;
constexpr std::size_t kScratchLimit = 64 * 1024;
constexpr std::size_t kHandOverSize = 4 * 1024;

// Payloads of flat samples up to this size are written straight into a zeroed buffer of their
// size; a larger one is mostly one block, which the general writer copies without zeroing first.
constexpr std::size_t kFlatLimit = 2 * 1024;

thread_local std::vector<std::uint8_t> scratch;

// The size of the payload on the flat road; 0 when the sample takes the general writer.
std::size_t flat_size(const DynamicData& sample, SerializationFormat format) {
  const FlatWritePlan* plan = sample.dynamic_type()->flat_write_plan();
  if (plan == nullptr) return 0;
  const std::size_t size = flat_payload_size(*plan, sample, format.is_xcdr1());
  return size <= kFlatLimit ? size : 0;
}

// The whole payload into `buffer`, whose contents are replaced.
TextResult<void> write_payload(const DynamicData& sample, SerializationFormat format,
                               std::vector<std::uint8_t>& buffer) {
  const DynamicType& type = *sample.dynamic_type();
  if (type.struct_descriptor() == nullptr)
    return tl::unexpected(std::string("Expected struct type"));
  // The header says what the body is: a parameter list for a mutable type in XCDR1, and in
  // XCDR2 the form the type's extensibility gives, whatever the caller's format byte says.
  if (buffer.capacity() < kPayloadCapacity) buffer.reserve(kPayloadCapacity);
  if (format.is_xcdr1()) {
    const bool parameter_list = type.extensibility() == ExtensibilityKind::Mutable;
    Xcdr1Writer w(std::move(buffer), parameter_list ? kPlCdrLe : kCdrLe, false);
    auto r = serialize_struct_xcdr1(w, sample);
    buffer = std::move(w).into_bytes();
    return r;
  }
  auto w = Xcdr2Writer::with_buffer(std::move(buffer), true, type.extensibility());
  w.write_encapsulation_header();
  auto r = serialize_struct_xcdr2(w, sample);
  buffer = std::move(w).into_bytes();
  return r;
}

TextResult<DynamicData> read_payload(std::span<const std::uint8_t> payload,
                                     const DynamicTypePtr& type, const MemberDescriptor* wanted) {
  if (payload.size() < kEncapsulationHeaderSize) {
    return tl::unexpected(std::string("Insufficient data for encapsulation header"));
  }
  DecodeScope scope(payload.size(), false);
  auto header = read_encapsulation(payload);
  if (!header) return tl::unexpected(header.error().to_string());
  const auto body = payload.subspan(kEncapsulationHeaderSize);
  if (header->xcdr2) {
    auto r = Xcdr2Reader::for_payload_body(body, header->little_endian);
    return read_struct_body_xcdr2(r, type, 0, wanted);
  }
  auto in = Xcdr1Reader::for_payload_body(body, header->little_endian);
  return read_struct_body_xcdr1(in, type, 0, wanted);
}

// The short road for a flat type, then, for a payload it does not take, the general one, which
// tells why it fails. Into a sample made by the caller, so that it is made in place.
TextResult<void> read_sample_into(std::span<const std::uint8_t> payload, DynamicData& sample,
                                  const MemberDescriptor* wanted) {
  const DynamicTypePtr& type = sample.dynamic_type();
  const FlatReadPlan* plan = DecodeScope::in_decode() ? nullptr : type->flat_read_plan();
  const std::size_t only = wanted ? wanted->index : SIZE_MAX;
  if (plan != nullptr && read_flat_payload(payload, *plan, sample, only)) return {};
  auto general = read_payload(payload, type, wanted);
  if (!general) return tl::unexpected(std::move(general.error()));
  sample = std::move(*general);
  return {};
}

TextResult<DynamicData> read_sample(std::span<const std::uint8_t> payload,
                                    const DynamicTypePtr& type, const MemberDescriptor* wanted) {
  TextResult<DynamicData> sample(tl::in_place, type);
  if (auto read = read_sample_into(payload, *sample, wanted); !read) {
    sample = tl::unexpected(std::move(read.error()));
  }
  return sample;
}

}  // namespace

ScratchBytes::ScratchBytes() : bytes_(std::move(scratch)) {}

ScratchBytes::~ScratchBytes() {
  if (bytes_.capacity() > kScratchLimit) return;
  // Kept empty, so that the next writer's clearing stores nothing: a store just before the
  // writer takes the vector over stalls that move. Swapped pointer by pointer for the same
  // reason.
  bytes_.clear();
  scratch.swap(bytes_);
}

TextResult<SharedBytes> serialize_dynamic_data(const DynamicData& sample,
                                               SerializationFormat format) {
  if (const std::size_t size = flat_size(sample, format); size != 0) {
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(size);
    write_flat_payload(*sample.dynamic_type()->flat_write_plan(), sample, format.is_xcdr1(),
                       bytes->data(), size);
    return bytes;
  }
  ScratchBytes buffer;
  std::vector<std::uint8_t>& bytes = buffer.bytes();
  if (auto r = write_payload(sample, format, bytes); !r) {
    return tl::unexpected(std::move(r.error()));
  }
  // A payload too large to be kept as scratch is handed over as it is: a copy of it would
  // cost a second large block, and the scratch would be freed anyway. Grown in many steps it
  // may hold much more than it uses; then it is copied out at its size after all. A smaller
  // one that fills the buffer it grew (a large block written into a fresh scratch) is handed
  // over too: copying it costs more than the scratch's next small block.
  const bool tight = bytes.capacity() - bytes.size() <= bytes.size() / 4;
  if (bytes.capacity() > kScratchLimit || (tight && bytes.size() >= kHandOverSize)) {
    if (!tight) bytes.shrink_to_fit();
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  }
  return std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
}

TextResult<void> serialize_dynamic_data_into(const DynamicData& sample, SerializationFormat format,
                                             std::vector<std::uint8_t>& out) {
  if (const std::size_t size = flat_size(sample, format); size != 0) {
    out.clear();
    out.resize(size);
    write_flat_payload(*sample.dynamic_type()->flat_write_plan(), sample, format.is_xcdr1(),
                       out.data(), size);
    return {};
  }
  // An empty large buffer (a pooled change's) is written in place, so that large writes reuse
  // it rather than each touching fresh memory; a failure leaves it empty again.
  if (out.empty() && out.capacity() > kScratchLimit) {
    auto written = write_payload(sample, format, out);
    if (!written) out.clear();
    return written;
  }
  ScratchBytes buffer;
  std::vector<std::uint8_t>& bytes = buffer.bytes();
  auto written = write_payload(sample, format, bytes);
  if (!written) return written;
  // The same for a large payload: the buffers change places, and the caller's earlier one
  // becomes the scratch when it is small enough to keep.
  if (bytes.capacity() > kScratchLimit) {
    out.swap(bytes);
  } else {
    out.assign(bytes.begin(), bytes.end());
  }
  return written;
}

TextResult<DynamicData> deserialize_dynamic_data(std::span<const std::uint8_t> payload,
                                                 const DynamicTypePtr& type) {
  return read_sample(payload, type, nullptr);
}

TextResult<void> deserialize_dynamic_data_into(std::span<const std::uint8_t> payload,
                                               DynamicData& sample) {
  return read_sample_into(payload, sample, nullptr);
}

TextResult<DynamicData> deserialize_dynamic_member(std::span<const std::uint8_t> payload,
                                                   const DynamicTypePtr& type,
                                                   const MemberDescriptor& member) {
  return read_sample(payload, type, &member);
}

TextResult<DynamicData> deserialize_struct_xcdr2(Xcdr2Reader& r, const DynamicTypePtr& type) {
  DecodeScope scope(r.remaining(), false);
  return read_struct_body_xcdr2(r, type, 0);
}

TextResult<DynamicData> deserialize_struct_xcdr1(Xcdr1Reader& in, const DynamicTypePtr& type) {
  DecodeScope scope(in.remaining(), false);
  return read_struct_body_xcdr1(in, type, 0);
}

}  // namespace zorvane::xtypes
