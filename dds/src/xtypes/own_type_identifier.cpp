/*
 * Gives each own type its identifier and caches it for the process. `type_identifier` derives a
 * placeholder from the short name and hands it to `cached_type_identifier`, whose cell builds and
 * hashes the type object on the first request. Building asks for the member types' identifiers in
 * the same way, so one request can fill the cells of the types below it as well.
 */
#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

#include "xtypes/md5.hpp"
#include "xtypes/own_type_catalogue_internal.hpp"
#include "xtypes/own_type_cell.hpp"
#include "xtypes/own_types.hpp"
#include "xtypes/type_object.hpp"
#include "xtypes/type_object_xcdr2_writer.hpp"

namespace zorvane::xtypes {
namespace {

std::size_t index(OwnType type) { return static_cast<std::size_t>(type); }

// Built on first use and kept to the end of the process: threads still running at exit may
// ask for identifiers after static destructors ran.
const std::array<std::string, kOwnTypeCount>& qualified_names() {
  static const auto* names = [] {
    auto* out = new std::array<std::string, kOwnTypeCount>;
    for (std::size_t i = 0; i < kOwnTypeCount; ++i) {
      const auto& d = own::description(static_cast<OwnType>(i));
      (*out)[i] = "zorvane::" + std::string(d.module_path) + "::" + std::string(d.short_name);
    }
    return out;
  }();
  return *names;
}

TypeIdentifierCell& cell(OwnType type) {
  // Never destroyed, for the same reason as the names. The cells also have to stay in place, since
  // a `once_flag` can be neither copied nor moved.
  static auto* cells = new std::array<TypeIdentifierCell, kOwnTypeCount>;
  return (*cells)[index(type)];
}

std::unordered_set<std::string_view>& in_progress() {
  thread_local std::unordered_set<std::string_view> names;
  return names;
}

}  // namespace

std::string_view own_type_short_name(OwnType type) { return own::description(type).short_name; }

std::string_view own_type_qualified_name(OwnType type) { return qualified_names()[index(type)]; }

TypeIdentifier type_name_identifier(std::string_view name) {
  const auto digest = md5(name);
  EquivalenceHash hash;
  // An MD5 digest has 16 bytes; the hash takes the first 14 and drops the last two.
  std::copy_n(digest.begin(), hash.size(), hash.begin());
  return TypeIdentifier::minimal(hash);
}

TypeIdentifier type_identifier(OwnType type) {
  // The placeholder is computed on every call, even when the cell is already filled.
  return cached_type_identifier(type, type_name_identifier(own_type_short_name(type)));
}

TypeIdentifier cached_type_identifier(OwnType type, TypeIdentifier placeholder) {
  // The builder asks for the identifiers of the member types, nested on this thread.
  return cell(type).get(own_type_qualified_name(type), std::move(placeholder), [type] {
    // If this throws, `call_once` does not count the run as done, and the next request tries
    // again.
    return TypeIdentifier::complete(compute_equivalence_hash(build_type_object(type)));
  });
}

TypeIdentifier guid_prefix_type_identifier() {
  TypeIdentifier element(TypeIdentifier::Kind::Byte);
  PlainCollectionHeader header;
  // Read before the element is moved into the result.
  header.equiv_kind = element.equivalence_kind();
  return TypeIdentifier::plain_array_small(header, {12}, std::move(element));
}

std::uint32_t own_type_initialiser_runs(OwnType type) { return cell(type).initialiser_runs(); }

const std::unordered_set<std::string_view>& types_in_progress() { return in_progress(); }

bool enter_type_in_progress(std::string_view qualified_name) {
  return in_progress().insert(qualified_name).second;
}

void leave_type_in_progress(std::string_view qualified_name) {
  in_progress().erase(qualified_name);
}

}  // namespace zorvane::xtypes
