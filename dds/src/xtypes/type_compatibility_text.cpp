// Texts of the assignability check: the diagnostic forms of its answers and the names it
// gives to places and identifiers in failures.
#include <fmt/format.h>

#include "xtypes/type_compatibility.hpp"
#include "xtypes/type_compatibility_internal.hpp"
#include "xtypes/type_object_debug.hpp"

namespace zorvane::xtypes {
namespace compatibility_internal {

// The identifiers are turned into text here, so the reason holds nothing that refers back to the
// types compared.
TypeCompatibility type_mismatch(const TypeIdentifier& writer, const TypeIdentifier& reader) {
  return fail({debug_string(writer), debug_string(reader)});
}

// The path is copied out of its view because a caller may pass a label that lives for one loop
// iteration only.
TypeCompatibility element_mismatch(std::string_view path, std::string writer, std::string reader) {
  return TypeCompatibility::incompatible(
      {Reason::ElementMismatch{std::string(path), std::move(writer), std::move(reader)}});
}

// Renders both identifiers and hands over to the overload taking texts.
TypeCompatibility element_mismatch(std::string_view path, const TypeIdentifier& writer,
                                   const TypeIdentifier& reader) {
  return element_mismatch(path, debug_string(writer), debug_string(reader));
}

// Written by hand: every member of a minimal struct is named on each check, failure or not.
std::string hash_text(std::uint32_t name_hash) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text = "hash:00000000";
  // The text has 13 characters, so the lowest digit belongs at index 12 and digit i at 12 - i. For
  // 0x1a2b, i = 0 writes b at 12 and i = 3 writes 1 at 9, giving "hash:00001a2b".
  for (std::size_t i = 0; i < 8; ++i) text[12 - i] = kDigits[(name_hash >> (4 * i)) & 0xF];
  return text;
}

}  // namespace compatibility_internal

namespace {

using Reason = IncompatibilityReason;

// The `text` overloads cover the alternatives of the reason's variant. A new alternative needs its
// own overload, or the visit in `to_string` does not compile.
std::string text(const Reason::HashMismatch& r) {
  return fmt::format("type hashes differ: writer {}, reader {}", debug_string(r.writer_hash),
                     debug_string(r.reader_hash));
}
std::string text(const Reason::TypeMismatch& r) {
  return fmt::format("type mismatch: writer {}, reader {}", r.writer, r.reader);
}
std::string text(const Reason::MissingMember& r) {
  return fmt::format("reader member '{}' (id {}) missing in the writer's type", r.path, r.id);
}
std::string text(const Reason::ElementMismatch& r) {
  return fmt::format("mismatch at '{}': writer {}, reader {}", r.path, r.writer, r.reader);
}
std::string text(const Reason::SequenceBoundExceeded& r) {
  return fmt::format("sequence bound exceeded at '{}': writer {}, reader {}", r.what,
                     r.writer_bound, r.reader_bound);
}
std::string text(const Reason::StringBoundExceeded& r) {
  return fmt::format("string bound exceeded at '{}': writer {}, reader {}", r.what, r.writer_bound,
                     r.reader_bound);
}
std::string text(const Reason::ExtraWriterMembers& r) {
  return fmt::format("writer members missing in the reader's type: {}", fmt::join(r.members, ", "));
}
std::string text(const Reason::KeyMismatch& r) {
  return fmt::format("'{}' is a key on one side only", r.path);
}
std::string text(const Reason::ExtensibilityMismatch& r) {
  return fmt::format("extensibility mismatch: writer {}, reader {}", r.writer, r.reader);
}
std::string text(const Reason::MissingTypeIdentifier&) { return "missing type identifier"; }

}  // namespace

std::string to_string(const IncompatibilityReason& reason) {
  // The generic lambda is instantiated per alternative, so the matching overload is chosen at
  // compile time.
  return std::visit([](const auto& r) { return text(r); }, reason.value);
}

std::string debug_string(const TypeCompatibility& result) {
  if (result.is_compatible()) return "Compatible";
  if (result.is_unresolved()) return "Unresolved";
  // The two tests above leave only the incompatible answer, so `reason()` is not null here. A key
  // mismatch at id gives "Incompatible('id' is a key on one side only)".
  return "Incompatible(" + to_string(*result.reason()) + ")";
}

}  // namespace zorvane::xtypes
