// Cost of writing and reading dynamic samples, next to the same small record written and read
// by hand with the CDR primitives: the gap is what the value tree and the type walk cost.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "serialize/cdr/primitives.hpp"
#include "serialize/cdr/representation_id.hpp"
#include "serialize/cdr/xcdr1_reader.hpp"
#include "serialize/cdr/xcdr1_writer.hpp"
#include "serialize/cdr/xcdr2_reader.hpp"
#include "serialize/cdr/xcdr2_writer.hpp"
#include "xtypes/complete_type_source.hpp"
#include "xtypes/dynamic_key.hpp"
#include "xtypes/dynamic_serialization.hpp"
#include "xtypes/dynamic_type_support.hpp"
#include "xtypes/md5.hpp"

namespace {

using namespace zorvane::xtypes;
using zorvane::serialize::cdr::ExtensibilityKind;
using zorvane::serialize::cdr::Xcdr1Reader;
using zorvane::serialize::cdr::Xcdr1Writer;
using zorvane::serialize::cdr::Xcdr2Reader;
using zorvane::serialize::cdr::Xcdr2Writer;
using VK = DynamicValueKind;
using Kind = TypeIdentifier::Kind;

// format_of and keyed_seq_format choose between these two. BM_PlainReadSmall names kXcdr2
// directly, because its hand-written reader is an Xcdr2Reader and has to be given matching bytes.
constexpr SerializationFormat kXcdr2{0, 0};
constexpr SerializationFormat kXcdr1{2, 0};

// The one named type the batch type refers to.
class OneTypeSource : public CompleteTypeSource {
 public:
  OneTypeSource(EquivalenceHash hash, CompleteTypeObject object)
      : hash_(hash), object_(std::move(object)) {}
  // Answers for a single hash; every other one gets nullopt. A hit returns a copy, so the stored
  // object stays as it was for the next lookup.
  std::optional<CompleteTypeObject> find_complete_by_hash(
      const EquivalenceHash& hash) const override {
    if (hash != hash_) return std::nullopt;
    return object_;
  }

 private:
  // Has to equal the hash inside the batch's element identifier, or the lookup of Small ends in
  // nullopt.
  EquivalenceHash hash_;
  CompleteTypeObject object_;
};

// Leaves the member flags at their defaults. A key member gets MemberFlag::kKey or-ed in
// afterwards, as keyed_seq_type and supports do.
CompleteStructMember member(std::uint32_t id, std::string name, TypeIdentifier type) {
  CompleteStructMember m;
  m.common.member_id = id;
  m.common.member_type_id = std::move(type);
  m.detail.name = std::move(name);
  return m;
}

// struct Small { int32 id; float64 x, y; string name; }
CompleteStructType small_struct() {
  CompleteStructType t;
  t.header.detail.type_name = "Small";
  // Ids start at 1, which leaves 0 free for supports() to mean "no key member". Slots are counted
  // by position instead: id is slot 0 and name, with id 4, is slot 3 in
  // BM_DynamicSampleBuildSmall.
  t.add_member(member(1, "id", TypeIdentifier(Kind::Int32)));
  t.add_member(member(2, "x", TypeIdentifier(Kind::Float64)));
  t.add_member(member(3, "y", TypeIdentifier(Kind::Float64)));
  t.add_member(member(4, "name", TypeIdentifier(Kind::String8)));
  return t;
}

// The types behind the Small and Batch cases. The batch reaches its element type through the
// registry, so batch_sample takes that type from the batch and not from small.
struct Types {
  DynamicTypePtr small;
  DynamicTypePtr batch;  // struct Batch { sequence<Small> items; }
};

// Builds both types on the first call and returns the same object from then on. The calls inside
// the read loops find it built already, since each read case makes its sample first, so type
// construction stays out of the timings.
const Types& types() {
  static const Types built = [] {
    EquivalenceHash hash;
    // A plain fill, not a digest of Small. What counts is that the source, the batch's element
    // reference and small's own identifier all carry the same value.
    hash.fill(0x5A);
    const OneTypeSource source(hash, small_struct());
    CompleteStructType batch;
    batch.header.detail.type_name = "Batch";
    // The element is named by its hash alone, so resolving the batch takes a source that knows
    // Small. The bound 0 means unbounded in XTypes, which leaves room for the 100 elements of
    // batch_sample.
    batch.add_member(member(1, "items",
                            TypeIdentifier::plain_sequence_large(PlainCollectionHeader{}, 0,
                                                                 TypeIdentifier::complete(hash))));
    auto small = DynamicType::create(small_struct(), TypeIdentifier::complete(hash));
    // Needs the source, unlike create above, whose struct holds only primitives and a string and
    // refers to no other type.
    auto with = DynamicType::with_registry(
        std::make_shared<const CompleteTypeObject>(std::move(batch)), TypeIdentifier(), source);
    return Types{*small, *with};
  }();
  return built;
}

// With id 7 this is the same record as a default-built Small (7, 1.5, -2.25, "sensor-0042"), which
// keeps the dynamic and hand-written cases comparable. The type is a parameter because the batch
// element and each support bring their own.
DynamicData small_sample(const DynamicTypePtr& type, std::int32_t id) {
  DynamicData d(type);
  (void)d.set_value("id", DynamicValue::make<VK::Int32>(id));
  (void)d.set_value("x", DynamicValue::make<VK::Float64>(1.5));
  (void)d.set_value("y", DynamicValue::make<VK::Float64>(-2.25));
  (void)d.set_value("name", DynamicValue::make<VK::String>(std::string("sensor-0042")));
  return d;
}

DynamicData batch_sample() {
  const Types& t = types();
  // Goes from the batch's first member through the sequence to the type it refers to, so that the
  // elements are built on the very type the batch holds.
  const DynamicTypePtr element = t.batch->struct_descriptor()
                                     ->members[0]
                                     .member_type.get_if<DynamicTypeKind::Tag::Sequence>()
                                     ->element_type->get_if<DynamicTypeKind::Tag::TypeRef>()
                                     ->type;
  std::vector<DynamicValue> items;
  // The records differ only in id, 0 to 99, so each of them costs about the same to write.
  for (int i = 0; i < 100; ++i)
    items.push_back(DynamicValue::make_struct(small_sample(element, i)));
  DynamicData d(t.batch);
  (void)d.set_value("items", DynamicValue::make<VK::Sequence>(std::move(items)));
  return d;
}

// struct KeyedSeq { uint32 seq; @key uint32 keyval; sequence<octet> baggage; }, the record of
// the end-to-end benchmark; sizes count the 12 bytes before the baggage, as there.
constexpr std::size_t kKeyedSeqHeader = 12;

const DynamicTypePtr& keyed_seq_type() {
  static const DynamicTypePtr built = [] {
    CompleteStructType t;
    t.header.detail.type_name = "bench::KeyedSeq";
    t.add_member(member(0, "seq", TypeIdentifier(Kind::Uint32)));
    CompleteStructMember key = member(1, "keyval", TypeIdentifier(Kind::Uint32));
    // Or-ed in, so that flags already set on the member survive.
    key.common.member_flags.value |= MemberFlag::kKey;
    t.add_member(std::move(key));
    // Bound 0 is again unbounded: the small form does not limit the baggage to what a one-byte
    // bound could express, and the largest case carries 262144 - 12 = 262132 bytes.
    t.add_member(member(2, "baggage",
                        TypeIdentifier::plain_sequence_small(PlainCollectionHeader{}, 0,
                                                             TypeIdentifier(Kind::Byte))));
    return *DynamicType::create(std::move(t), TypeIdentifier());
  }();
  return built;
}

// Turns the size argument into baggage bytes: 64 gives 52 and 1024 gives 1012. The 12 bytes are
// seq, keyval and the baggage length, four each. A size of 12 or less gives 0, where a bare
// unsigned subtraction would wrap to a huge count.
std::size_t baggage_length(const benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  return size > kKeyedSeqHeader ? size - kKeyedSeqHeader : 0;
}

// Values and fill byte match the KeyedSeq record of BM_PlainWriteKeyedSeq, so both sides encode
// the same content.
DynamicData keyed_seq_sample(std::size_t baggage) {
  DynamicData d(keyed_seq_type());
  (void)d.set_value("seq", DynamicValue::make<VK::Uint32>(std::uint32_t{7}));
  (void)d.set_value("keyval", DynamicValue::make<VK::Uint32>(std::uint32_t{0}));
  // The whole byte vector is handed over as one packed list, whereas batch_sample makes a
  // DynamicValue for each element. A baggage of 0 gives an empty sequence.
  std::vector<std::uint8_t> bytes(baggage, 0x5a);
  (void)d.set_value(
      "baggage", DynamicValue::make<VK::Sequence>(DynamicList::packed<VK::Byte>(std::move(bytes))));
  return d;
}

// Reads the first argument, so it suits only cases whose first argument is the edition. The
// KeyedSeq cases have the size there and use keyed_seq_format.
SerializationFormat format_of(const benchmark::State& state) {
  return state.range(0) == 1 ? kXcdr1 : kXcdr2;
}

void BM_DynamicWriteSmall(benchmark::State& state) {
  // Sample and format are made ahead of the loop, which leaves serialization and the release of
  // its result as the timed work.
  const DynamicData sample = small_sample(types().small, 7);
  const SerializationFormat format = format_of(state);
  for (auto _ : state) {
    auto bytes = serialize_dynamic_data(sample, format);
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_DynamicWriteSmall)->ArgName("xcdr")->Arg(2)->Arg(1);

void BM_DynamicReadSmall(benchmark::State& state) {
  // The star here unwraps the result of the call; the one in the loop reaches the buffer it held.
  // The reader is not told the format, so it has to find it in the bytes themselves.
  const auto bytes = *serialize_dynamic_data(small_sample(types().small, 7), format_of(state));
  for (auto _ : state) {
    auto sample = deserialize_dynamic_data(*bytes, types().small);
    benchmark::DoNotOptimize(sample);
  }
}
BENCHMARK(BM_DynamicReadSmall)->ArgName("xcdr")->Arg(2)->Arg(1);

// One iteration writes all 100 records, so divide the time by 100 before comparing it with
// BM_DynamicWriteSmall.
void BM_DynamicWriteBatch100(benchmark::State& state) {
  const DynamicData sample = batch_sample();
  const SerializationFormat format = format_of(state);
  for (auto _ : state) {
    auto bytes = serialize_dynamic_data(sample, format);
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_DynamicWriteBatch100)->ArgName("xcdr")->Arg(2)->Arg(1);

void BM_DynamicReadBatch100(benchmark::State& state) {
  const auto bytes = *serialize_dynamic_data(batch_sample(), format_of(state));
  for (auto _ : state) {
    // The decoded tree dies at the end of each pass, so freeing 100 nested records is timed
    // together with building them.
    auto sample = deserialize_dynamic_data(*bytes, types().batch);
    benchmark::DoNotOptimize(sample);
  }
}
BENCHMARK(BM_DynamicReadBatch100)->ArgName("xcdr")->Arg(2)->Arg(1);

// KeyedSeq cases take the size and the edition (2 or 1); the end-to-end path reads XCDR1.
SerializationFormat keyed_seq_format(const benchmark::State& state) {
  return state.range(1) == 1 ? kXcdr1 : kXcdr2;
}

// Registers eight cases, four sizes for each edition. The order inside Args is fixed by its
// readers: baggage_length takes range(0) as the size and keyed_seq_format takes range(1) as the
// edition. Dynamic and plain cases share the list, so each has a counterpart of the same size.
void keyed_seq_args(benchmark::internal::Benchmark* b) {
  b->ArgNames({"size", "xcdr"});
  for (const std::int64_t xcdr : {2, 1}) {
    for (const std::int64_t size : {64, 1024, 16384, 262144}) b->Args({size, xcdr});
  }
}

void BM_DynamicWriteKeyedSeq(benchmark::State& state) {
  const DynamicData sample = keyed_seq_sample(baggage_length(state));
  const SerializationFormat format = keyed_seq_format(state);
  for (auto _ : state) {
    auto bytes = serialize_dynamic_data(sample, format);
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_DynamicWriteKeyedSeq)->Apply(keyed_seq_args);

void BM_DynamicReadKeyedSeq(benchmark::State& state) {
  const auto bytes =
      *serialize_dynamic_data(keyed_seq_sample(baggage_length(state)), keyed_seq_format(state));
  for (auto _ : state) {
    auto sample = deserialize_dynamic_data(*bytes, keyed_seq_type());
    benchmark::DoNotOptimize(sample);
  }
}
BENCHMARK(BM_DynamicReadKeyedSeq)->Apply(keyed_seq_args);

// The support's roads of a data writer: the payload into a reused buffer, and the instance
// handle of a keyed record (an int32 key, padded; a string key, hashed).
struct KeyedSupports {
  DynamicTypeSupport small;
  DynamicTypeSupport by_id;
  DynamicTypeSupport by_name;
};

const KeyedSupports& supports() {
  static const KeyedSupports built = [] {
    // Starts from a fresh Small description on each call, so a key flag set for one support cannot
    // show up in another. Id 1 marks id, 4 marks name, and 0 matches no member, which leaves the
    // type without a key.
    auto keyed = [](std::uint32_t key_id) {
      CompleteStructType t = small_struct();
      for (auto& m : t.member_seq) {
        if (m.common.member_id == key_id) m.common.member_flags.value |= MemberFlag::kKey;
      }
      return *DynamicTypeSupport::create(TypeObject{CompleteTypeObject(std::move(t))});
    };
    return KeyedSupports{keyed(0), keyed(1), keyed(4)};
  }();
  return built;
}

void BM_SupportSerializeInto(benchmark::State& state) {
  const DynamicTypeSupport& support = supports().small;
  // Built on the support's own type, which is a separate instance from types().small.
  const DynamicData sample = small_sample(support.dynamic_type(), 7);
  const zorvane::xtypes::RepresentationRequest request{0, 0};
  // Declared outside the loop so that later passes can reuse the capacity gained by the first;
  // BM_DynamicWriteSmall gets a new buffer each time.
  std::vector<std::uint8_t> out;
  for (auto _ : state) {
    auto r = support.serialize_into(zorvane::infrastructure::AnyValueRef(sample), out, &request);
    benchmark::DoNotOptimize(r);
    // The payload lands in out and not in r, so it needs its own guard against being optimized
    // away.
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_SupportSerializeInto);

void BM_InstanceHandle(benchmark::State& state) {
  // Chosen before the loop: 0 takes the support keyed by id, any other value the one keyed by
  // name.
  const DynamicTypeSupport& support = state.range(0) == 0 ? supports().by_id : supports().by_name;
  const DynamicData sample = small_sample(support.dynamic_type(), 7);
  for (auto _ : state) {
    auto handle = support.instance_handle(zorvane::infrastructure::AnyValueRef(sample));
    benchmark::DoNotOptimize(handle);
  }
}
BENCHMARK(BM_InstanceHandle)->ArgName("string_key")->Arg(0)->Arg(1);

void BM_ReadKey(benchmark::State& state) {
  const DynamicTypeSupport& support = supports().by_name;
  const DynamicData sample = small_sample(support.dynamic_type(), 7);
  // The sample's type marks only name as key, so these bytes hold that one member.
  const auto key = *serialize_key_members(sample);
  for (auto _ : state) {
    auto back = support.deserialize_key(key);
    benchmark::DoNotOptimize(back);
  }
}
BENCHMARK(BM_ReadKey);

// The reference: the same record and payload (XCDR2, final; KeyedSeq also XCDR1) by hand, one
// buffer per payload as the dynamic writer makes.
struct Small {
  std::int32_t id = 7;
  double x = 1.5, y = -2.25;
  std::string name = "sensor-0042";
};

void BM_PlainWriteSmall(benchmark::State& state) {
  const Small record;
  for (auto _ : state) {
    Xcdr2Writer w(true, ExtensibilityKind::Final, 256);
    w.write_encapsulation_header();
    // The final encoding carries no member ids, so the order of these writes is all that tells a
    // reader which value is which. It has to follow the member order of small_struct.
    w.write_i32(record.id);
    w.write_f64(record.x);
    w.write_f64(record.y);
    zorvane::serialize::cdr::write_string(w, record.name);
    // Consumes the writer, so this comes after the last write; the next pass makes a new one.
    auto bytes = std::move(w).into_bytes();
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_PlainWriteSmall);

void BM_PlainReadSmall(benchmark::State& state) {
  const auto bytes = *serialize_dynamic_data(small_sample(types().small, 7), kXcdr2);
  for (auto _ : state) {
    // Skips the four-byte encapsulation header and starts the reader at the body, where CDR
    // alignment is counted from.
    auto r = Xcdr2Reader::for_payload_body(std::span(*bytes).subspan(4), true);
    Small out;
    out.id = *r.read_i32();
    out.x = *r.read_f64();
    out.y = *r.read_f64();
    out.name = *r.read_string();
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_PlainReadSmall);

struct KeyedSeq {
  std::uint32_t seq = 7;
  std::uint32_t keyval = 0;
  std::vector<std::uint8_t> baggage;
};

// Writes three 32-bit fields and then raw octets. None of these needs padding, so one body serves
// both encodings. The writer is consumed by into_bytes, and any explicit header call has to come
// before this one.
template <class W>
std::vector<std::uint8_t> write_keyed_seq(W&& w, const KeyedSeq& record) {
  w.write_u32(record.seq);
  w.write_u32(record.keyval);
  w.write_u32(static_cast<std::uint32_t>(record.baggage.size()));
  w.write_bytes(record.baggage);
  return std::move(w).into_bytes();
}

void BM_PlainWriteKeyedSeq(benchmark::State& state) {
  KeyedSeq record;
  record.baggage.assign(baggage_length(state), 0x5a);
  const bool xcdr1 = keyed_seq_format(state).is_xcdr1();
  for (auto _ : state) {
    if (xcdr1) {
      // The XCDR1 writer takes its representation id in the constructor, while the XCDR2 branch
      // writes its header with a separate call before the fields.
      auto bytes =
          write_keyed_seq(Xcdr1Writer(zorvane::serialize::cdr::kCdrLe, false, 256), record);
      benchmark::DoNotOptimize(bytes);
    } else {
      Xcdr2Writer w(true, ExtensibilityKind::Final, 256);
      w.write_encapsulation_header();
      auto bytes = write_keyed_seq(std::move(w), record);
      benchmark::DoNotOptimize(bytes);
    }
  }
}
BENCHMARK(BM_PlainWriteKeyedSeq)->Apply(keyed_seq_args);

void BM_PlainReadKeyedSeq(benchmark::State& state) {
  const auto bytes =
      *serialize_dynamic_data(keyed_seq_sample(baggage_length(state)), keyed_seq_format(state));
  const auto body = std::span(*bytes).subspan(4);
  const bool xcdr1 = keyed_seq_format(state).is_xcdr1();
  for (auto _ : state) {
    KeyedSeq out;
    if (xcdr1) {
      auto in = Xcdr1Reader::for_payload_body(body, true);
      out.seq = *in.read_u32();
      out.keyval = *in.read_u32();
      // The inner read has to run first: it takes the length, which then tells read_octets how
      // many bytes follow. The XCDR2 branch does both in one call.
      out.baggage = *in.read_octets(*in.read_u32());
    } else {
      auto r = Xcdr2Reader::for_payload_body(body, true);
      out.seq = *r.read_u32();
      out.keyval = *r.read_u32();
      out.baggage = *r.read_octet_sequence();
    }
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_PlainReadKeyedSeq)->Apply(keyed_seq_args);

// The reference of the string-key handle: the key form of the name (big-endian length, text,
// NUL) written by hand into a stack buffer and hashed, as a hand-written type support would.
void BM_PlainInstanceHandle(benchmark::State& state) {
  const Small record;
  for (auto _ : state) {
    // Holds the length, the text and a NUL, so names of up to 59 characters fit (4 + 59 + 1 = 64).
    // The zero fill also supplies the NUL.
    std::array<std::uint8_t, 64> key{};
    // Counts the NUL: "sensor-0042" has 11 characters, so n is 12, the length bytes are 0, 0, 0,
    // 12, and 4 + 12 = 16 bytes are hashed.
    const auto n = static_cast<std::uint32_t>(record.name.size() + 1);
    key[0] = static_cast<std::uint8_t>(n >> 24);
    key[1] = static_cast<std::uint8_t>(n >> 16);
    key[2] = static_cast<std::uint8_t>(n >> 8);
    key[3] = static_cast<std::uint8_t>(n);
    std::copy(record.name.begin(), record.name.end(), key.begin() + 4);
    auto hash = md5(std::span<const std::uint8_t>(key.data(), 4 + n));
    benchmark::DoNotOptimize(hash);
  }
}
BENCHMARK(BM_PlainInstanceHandle);

// Turns a value kind into the tag that picks the alternative to construct. This holds only while
// the enumerators' numbers equal the positions of the alternatives.
template <VK K>
constexpr auto in_place() {
  return std::in_place_index<static_cast<std::size_t>(K)>;
}

// The floor of a small read: the result sample made and its first N slots filled (all four at
// 4), with no bytes read, so that what building the value tree costs shows apart from reading.
void BM_DynamicSampleBuildSmall(benchmark::State& state) {
  const DynamicTypePtr& type = types().small;
  std::int32_t id = 7;
  for (auto _ : state) {
    // Makes the compiler treat id as changed on every pass, so the slot value cannot be folded
    // into a constant.
    benchmark::DoNotOptimize(id);
    // tl::in_place constructs the sample inside the result, with no temporary to move from.
    TextResult<DynamicData> sample(tl::in_place, type);
    const auto n = state.range(0);
    // In place, as the readers make them.
    if (n > 0) sample->own_slot(0).emplace(in_place<VK::Int32>(), id);
    if (n > 1) sample->own_slot(1).emplace(in_place<VK::Float64>(), 1.5);
    if (n > 2) sample->own_slot(2).emplace(in_place<VK::Float64>(), -2.25);
    if (n > 3) sample->own_slot(3).emplace(in_place<VK::String>(), "sensor-0042");
    benchmark::DoNotOptimize(sample);
  }
}
// Runs 0 to 4 inclusive. Case 0 is the bare sample, and the step from one case to the next is the
// cost of one more slot.
BENCHMARK(BM_DynamicSampleBuildSmall)->DenseRange(0, 4);

}  // namespace

BENCHMARK_MAIN();
