// Drives every read of Xcdr2Reader and Xcdr1Reader over arbitrary bytes. The first bytes choose the
// edition, byte order, alignment origin, segment splits and a program of reads; the rest is the
// data. The segmented Xcdr1Reader must answer exactly what the single slice answers, and where the
// two cursors share semantics (origin 0, XCDR1) they must agree too.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "common/utf.hpp"
#include "serialize/cdr/emheader.hpp"
#include "serialize/cdr/encapsulation.hpp"
#include "serialize/cdr/xcdr1_reader.hpp"
#include "serialize/cdr/xcdr2_reader.hpp"

namespace {

using namespace zorvane::serialize;
using namespace zorvane::serialize::cdr;

// Aborts instead of using assert, so a failed check stops the run even in a build with NDEBUG
// defined.
void check(bool condition) {
  if (!condition) std::abort();
}

// A byte record of every result and position, compared between runs.
class Trace {
 public:
  // An entry is the operation, a plus or minus sign, the value or the error's kind, number and
  // text, and last the cursor position. Two runs therefore have to fail alike and stop at the same
  // place, not just return the same values.
  template <class T>
  void add(int op, const SerializeResult<T>& result, std::size_t pos) {
    out_.push_back(static_cast<char>(op));
    if (result) {
      out_.push_back('+');
      // A void result has nothing to dereference, so this branch must be dropped at compile time.
      if constexpr (!std::is_void_v<T>) value(*result);
    } else {
      out_.push_back('-');
      out_.push_back(static_cast<char>(result.error().kind()));
      number(result.error().number());
      out_.append(result.error().text());
    }
    number(pos);
  }
  const std::string& str() const { return out_; }

 private:
  // Appends the raw object bytes in host order and at the width of T, so traces can only be
  // compared within one process and between reads that return the same types.
  template <class T>
  void number(T v) {
    out_.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  template <class T>
  requires std::is_arithmetic_v<T>
  void value(T v) { number(v); }
  void value(const std::string& s) {
    // Checking here covers strings nested in sequences and optionals as well as those read
    // directly.
    check(zorvane::common::is_valid_utf8(s));
    // The length goes first to keep the entry unambiguous, since the text itself may hold any byte
    // that also serves as a marker.
    number(s.size());
    out_.append(s);
  }
  template <class T>
  void value(const std::vector<T>& list) {
    number(list.size());
    for (const auto& e : list) value(e);
  }
  // No length is written, because N follows from the program byte and the compared runs execute
  // the same program.
  template <std::size_t N>
  void value(const std::array<std::uint8_t, N>& a) {
    out_.append(reinterpret_cast<const char*>(a.data()), N);
  }
  template <class T>
  void value(const std::optional<T>& o) {
    // The presence byte separates an absent value (00) from a present 32-bit zero (01 00 00 00
    // 00).
    out_.push_back(o ? 1 : 0);
    if (o) value(*o);
  }
  // Fields are appended one by one, because copying the whole struct could bring in padding bytes
  // with indeterminate values and make equal headers differ.
  void value(const ParameterHeader& h) {
    number(static_cast<int>(h.form));
    number(h.id);
    number(h.must_understand);
    number(h.length);
  }
  void value(const DHeader& h) {
    number(h.size);
    number(h.start);
  }
  void value(const EmHeaderMember& h) {
    number(h.member_id);
    number(h.member_size);
  }

  std::string out_;
};

// The run settings taken from the first three input bytes. The reader run uses the edition, byte
// order and origin; base and the splits only shape the segmented copies of the data.
struct Config {
  bool xcdr2;
  bool little;
  std::size_t origin;
  std::size_t base;  // junk bytes in front of the data in the segmented input
  // Both splits are offsets into the data, from 0 to its size inclusive and in no particular
  // order; the entry point sorts them.
  std::size_t split1;
  std::size_t split2;
};

// Widths 3 and 0 match no native integer and try the reader's answer to odd requests. The list is
// indexed by arg % 6, so its length and that modulus must change together.
constexpr std::size_t kWidths[] = {1, 2, 4, 8, 3, 0};

// A successful read that moved the cursor never leaves it past the data.
struct Step {
  // A Step is built anew for each program byte, before the read, because `before` has to hold the
  // position the read starts from.
  Trace& trace;
  std::size_t size;
  std::size_t before;

  // The cursor comes by reference and its position is taken in here, after the read has finished,
  // whatever order the caller's arguments are evaluated in.
  template <class Cursor, class T>
  void note(int op, const SerializeResult<T>& result, const Cursor& cursor) {
    // A jump may already have put the cursor past the end, and a read that consumes nothing can
    // succeed there, so only a cursor that moved is tested.
    if (result && cursor.pos() != before) check(cursor.pos() <= size);
    trace.add(op, result, cursor.pos());
  }
};

// Runs the program on one Xcdr2Reader. The entry point drops the returned trace, so this run
// counts for the checks made on the way and for surviving arbitrary reads.
std::string run_reader(std::span<const std::uint8_t> program, std::span<const std::uint8_t> data,
                       const Config& config) {
  Xcdr2Reader r(data, config.origin, needs_swap(config.little), config.xcdr2);
  Trace trace;
  std::vector<DHeader> open;
  auto n = data.size();
  for (std::uint8_t byte : program) {
    // One byte holds both operation and argument: 59 is 2 * 24 + 11, so operation 11 with argument
    // 2, which reads an integer of kWidths[2] = 4 bytes. The argument reaches at most 10.
    int op = byte % 24;
    unsigned arg = byte / 24;
    Step step{trace, n, r.pos()};
    switch (op) {
      case 0:
        step.note(op, r.read_bool(), r);
        break;
      case 1:
        step.note(op, r.read_i8(), r);
        break;
      case 2:
        step.note(op, r.read_u8(), r);
        break;
      case 3:
        step.note(op, r.read_i16(), r);
        break;
      case 4:
        step.note(op, r.read_u16(), r);
        break;
      case 5:
        step.note(op, r.read_i32(), r);
        break;
      case 6:
        step.note(op, r.read_u32(), r);
        break;
      case 7: {
        auto f = r.read_f32();
        // The float is traced by its bit pattern, which keeps a NaN exact; an error is passed on
        // as it is.
        step.note(op,
                  f ? SerializeResult<std::uint32_t>(std::bit_cast<std::uint32_t>(*f))
                    : tl::unexpected(f.error()),
                  r);
        break;
      }
      case 8:
        step.note(op, r.read_i64(), r);
        break;
      case 9:
        step.note(op, r.read_u64(), r);
        break;
      case 10: {
        auto f = r.read_f64();
        step.note(op,
                  f ? SerializeResult<std::uint64_t>(std::bit_cast<std::uint64_t>(*f))
                    : tl::unexpected(f.error()),
                  r);
        break;
      }
      case 11:
        step.note(op, r.read_uint_of_width(kWidths[arg % 6]), r);
        break;
      case 12:
        step.note(op, r.read_string(), r);
        break;
      case 13:
        step.note(op, r.read_wstring(), r);
        break;
      case 14:
        step.note(op, r.read_octet_sequence(), r);
        break;
      case 15:
        step.note(op, r.read_string_sequence(), r);
        break;
      case 16:
        step.note(op, r.read_i32_sequence(), r);
        break;
      case 17:
        if (arg % 2 == 0) {
          step.note(op, r.read_optional([](Xcdr2Reader& c) { return c.read_u32(); }), r);
        } else {
          step.note(op, r.read_optional([](Xcdr2Reader& c) { return c.read_string(); }), r);
        }
        break;
      case 18:
        switch (arg % 4) {
          case 0:
            step.note(op, r.read_octet_array<3>(), r);
            break;
          case 1:
            step.note(op, r.read_octet_array<4>(), r);
            break;
          case 2:
            step.note(op, r.read_octet_array<12>(), r);
            break;
          default:
            step.note(op, r.read_octet_array<16>(), r);
            break;
        }
        break;
      case 19: {
        auto header = r.read_dheader();
        // At most eight headers are remembered. A further one is still read and traced, but can't
        // be finished later.
        if (header && open.size() < 8) open.push_back(*header);
        step.note(op, header, r);
        break;
      }
      case 20:
        // Headers are closed innermost first, like nested structures. With none open the byte does
        // nothing and leaves no trace entry.
        if (!open.empty()) {
          auto header = open.back();
          open.pop_back();
          step.note(op, r.finish_dheader(header), r);
        }
        break;
      case 21:
        if (!open.empty()) step.note(op, r.check_member_present(open.back(), "member"), r);
        break;
      case 22:
        step.note(op, r.read_emheader(), r);
        break;
      default:
        // Jumps to as much as eight bytes past the end, so that reads starting out of range are
        // tried too. With n = 4 and arg = 3 the target is min(15, 12) = 12.
        r.set_pos(std::min<std::size_t>(arg * 5, n + 8));
        break;
    }
  }
  return trace.str();
}

// The single slice and both segmented readers run through this same function, so any difference
// between their traces comes from the segmentation.
std::string run_input(std::span<const std::uint8_t> program, Xcdr1Reader& in) {
  Trace trace;
  // This is the data length without the junk in front, so limits and jumps computed from it are
  // the same for each of the compared readers.
  auto n = in.available();
  for (std::uint8_t byte : program) {
    int op = byte % 16;
    unsigned arg = byte / 16;
    Step step{trace, n, in.pos()};
    switch (op) {
      case 0:
        step.note(op, in.read_bool(), in);
        break;
      case 1:
        step.note(op, in.read_u8(), in);
        break;
      case 2:
        step.note(op, in.read_u16(), in);
        break;
      case 3:
        step.note(op, in.read_u32(), in);
        break;
      case 4:
        step.note(op, in.read_u64(), in);
        break;
      case 5:
        step.note(op, in.read_uint_of_width(kWidths[arg % 6]), in);
        break;
      case 6: {
        // Callers check availability first.
        std::uint8_t buffer[16];
        // arg is at most 255 / 16 = 15, which keeps the copy inside the 16-byte buffer.
        std::size_t length = std::min<std::size_t>(arg, in.remaining());
        std::size_t copied = in.copy_at(in.pos(), buffer, length);
        check(copied == length);
        trace.add(op,
                  SerializeResult<std::vector<std::uint8_t>>(std::vector(buffer, buffer + copied)),
                  in.pos());
        break;
      }
      case 7: {
        std::size_t offset = arg * 2;
        // Without this guard n - offset would wrap around. With n = 10 and arg = 4 the offset is 8
        // and the length min(7, 2) = 2.
        if (offset <= n) {
          auto bytes = in.copy_to_vec(offset, std::min<std::size_t>(arg + 3, n - offset));
          trace.add(op, SerializeResult<std::vector<std::uint8_t>>(std::move(bytes)), in.pos());
        }
        break;
      }
      case 8:
        step.note(op, in.read_octets(arg * 3), in);
        break;
      case 9:
        step.note(op, in.read_parameter_header(), in);
        break;
      case 10:
        step.note(op, in.read_string(), in);
        break;
      case 11:
        step.note(op, in.read_wstring(), in);
        break;
      case 12:
        step.note(op, in.read_string_sequence(), in);
        break;
      case 13:
        step.note(op, in.read_i32_sequence(), in);
        break;
      case 14:
        switch (arg % 4) {
          case 0:
            step.note(op, in.read_octet_array<3>(), in);
            break;
          case 1:
            step.note(op, in.read_octet_array<4>(), in);
            break;
          case 2:
            step.note(op, in.read_octet_array<12>(), in);
            break;
          default:
            step.note(op, in.read_octet_array<16>(), in);
            break;
        }
        break;
      default:
        in.set_pos(std::min<std::size_t>(arg * 5, n + 8));
        break;
    }
  }
  return trace.str();
}

// The reads both cursors have, which agree for a Xcdr2Reader at origin 0 in XCDR1.
template <class Cursor>
std::string run_common(std::span<const std::uint8_t> program, Cursor& c) {
  Trace trace;
  for (std::uint8_t byte : program) {
    // Ten operations and no jump: both cursors start at 0 and move only by their own reads, so the
    // first disagreement carries on into the rest of the trace.
    int op = byte % 10;
    unsigned arg = byte / 10;
    switch (op) {
      case 0:
        trace.add(op, c.read_bool(), c.pos());
        break;
      case 1:
        trace.add(op, c.read_u8(), c.pos());
        break;
      case 2:
        trace.add(op, c.read_u16(), c.pos());
        break;
      case 3:
        trace.add(op, c.read_u32(), c.pos());
        break;
      case 4:
        trace.add(op, c.read_u64(), c.pos());
        break;
      case 5:
        trace.add(op, c.read_uint_of_width(kWidths[arg % 6]), c.pos());
        break;
      case 6:
        trace.add(op, c.read_string(), c.pos());
        break;
      case 7:
        trace.add(op, c.read_wstring(), c.pos());
        break;
      case 8:
        trace.add(op, c.read_string_sequence(), c.pos());
        break;
      default:
        switch (arg % 4) {
          case 0:
            // The template keyword is needed because the type of c depends on Cursor; without it
            // the < would be parsed as a comparison.
            trace.add(op, c.template read_octet_array<3>(), c.pos());
            break;
          case 1:
            trace.add(op, c.template read_octet_array<4>(), c.pos());
            break;
          case 2:
            trace.add(op, c.template read_octet_array<12>(), c.pos());
            break;
          default:
            trace.add(op, c.template read_octet_array<16>(), c.pos());
            break;
        }
        break;
    }
  }
  return trace.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  std::span<const std::uint8_t> input(bytes, size);
  (void)read_encapsulation(input);
  // The encapsulation parser above has already seen the input, so it is also tried on inputs too
  // short to carry a configuration.
  if (size < 4) return 0;
  std::size_t program_length = input[3] % 48;
  if (size < 4 + program_length) return 0;
  auto program = input.subspan(4, program_length);
  auto data = input.subspan(4 + program_length);
  // With a first byte of 0x16 this gives XCDR1, little endian, origin 4 and base 2. The splits are
  // taken modulo size + 1 so that they can also fall at the very end: 13 over 10 data bytes gives
  // 2.
  Config config{
      (input[0] & 1) != 0,
      (input[0] & 2) != 0,
      (input[0] & 4) != 0 ? std::size_t{4} : 0,
      static_cast<std::size_t>((input[0] >> 3) & 3),
      data.empty() ? 0 : input[1] % (data.size() + 1),
      data.empty() ? 0 : input[2] % (data.size() + 1),
  };

  // Every position as an EMHEADER: a member sized by NEXTINT never extends past the data.
  const bool swap = needs_swap(config.little);
  // Unaligned positions are tried as well; the limit of 64 keeps the cost of a large input
  // bounded.
  for (std::size_t pos = 0; pos < data.size() && pos < 64; ++pos) {
    auto header = parse_emheader(data.data(), data.size(), pos, swap);
    if (!header) continue;
    check(header->member_id < (1u << 28));
    auto word = load_value<std::uint32_t>(data.data() + pos, swap);
    // Bits 28 to 30 are the length code. Codes below 4 stand for a fixed size, so the bound is
    // tested only from 4 up, where the size comes from the data.
    if (((word >> 28) & 7) >= 4) {
      // The sum is made in 64 bits, so a member size near the 32-bit limit can't wrap and pass.
      check(pos + std::uint64_t{header->header_length} + header->member_size <= data.size());
    }
  }

  run_reader(program, data, config);

  // The trace over one contiguous slice is the reference for both segmented runs.
  Xcdr1Reader single(data, swap);
  const std::string expected = run_input(program, single);

  // The same data behind `base` junk bytes, split into two or three segments.
  std::vector<std::uint8_t> joined(config.base, 0xa5);
  joined.insert(joined.end(), data.begin(), data.end());
  std::span<const std::uint8_t> all(joined);
  // Sorting keeps b - a from wrapping. Ten data bytes with splits 7 and 2 and base 3 give a = 5
  // and b = 10, so segments of 5, 5 and 3 bytes; equal splits give an empty middle one.
  std::size_t a = std::min(config.split1, config.split2) + config.base;
  std::size_t b = std::max(config.split1, config.split2) + config.base;
  std::vector<std::span<const std::uint8_t>> segments{all.first(a), all.subspan(a, b - a),
                                                      all.subspan(b)};
  Xcdr1Reader three(std::span(segments), config.base, swap);
  check(three.available() == data.size());
  check(run_input(program, three) == expected);
  // The three-segment reader was built over this vector, so its run has to be over before the
  // vector changes. Dropping the middle segment and widening the first up to b covers the same
  // bytes again.
  segments.erase(segments.begin() + 1);
  segments[0] = all.first(b);
  Xcdr1Reader two(std::span(segments), config.base, swap);
  check(run_input(program, two) == expected);

  // XCDR2 aligns 8-byte values to 4 and another origin shifts the padding, so the cursors can be
  // compared only in this setting. Both are new, since the earlier ones have moved.
  if (!config.xcdr2 && config.origin == 0) {
    Xcdr2Reader reader(data, 0, swap, false);
    Xcdr1Reader input(data, swap);
    check(run_common(program, reader) == run_common(program, input));
  }
  return 0;
}
