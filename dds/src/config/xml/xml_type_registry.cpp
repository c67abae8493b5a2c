/*
 * Loads XML type definitions into a shared type registry and serves them back by name, as type
 * objects or as dynamic type support. A load parses the document, checks its definitions against
 * what is already known, converts them to type objects and registers those as one batch; a failure
 * at one step keeps the later ones from running. A type object given directly joins the same path
 * at the registration step, as a batch of one.
 */
#include "config/xml/xml_type_registry.hpp"

#include "config/xml/xml_document.hpp"
#include "config/xml/xml_type_parser.hpp"
#include "xtypes/dynamic_type_support.hpp"
#include "xtypes/own_types.hpp"
#include "xtypes/type_registry.hpp"

namespace zorvane::config::xml {

using infrastructure::DdsResult;
using infrastructure::fail_with;

XmlTypeRegistry::XmlTypeRegistry() : registry_(xtypes::TypeRegistry::new_shared()) {}

DdsResult<void> XmlTypeRegistry::load_text(std::string_view xml) {
  auto document = XmlDocument::parse(xml);
  if (!document) return fail_with(xml_types_parse_error(document.error()));
  return load_document(*document);
}

DdsResult<void> XmlTypeRegistry::load_document(const XmlDocument& document) {
  auto defs = parse_xml_types(document);
  if (!defs) return fail_with(std::move(defs.error()));
  DdsResult<XmlTypedefTable> added;
  {
    // The block ends the read access to the registry once the checks are done, before the batch is
    // built and registered.
    const auto types = registry_->read();
    added = check_xml_types(*defs, {names_, *types, typedefs_});
  }
  if (!added) return tl::unexpected(std::move(added.error()));
  // The batch views the names held in `defs`, so `defs` has to stay alive and unchanged until
  // `register_batch` returns.
  auto batch = build_type_objects(*defs);
  if (!batch) return tl::unexpected(std::move(batch.error()));
  if (auto registered = register_batch(std::move(*batch)); !registered) return registered;
  // Only a load that succeeded leaves its typedefs: a corrected document may define them anew.
  typedefs_.merge(*added);
  return {};
}

DdsResult<void> XmlTypeRegistry::register_type_object(std::string name,
                                                      xtypes::CompleteTypeObject object) {
  XmlConvertedTypes batch;
  const xtypes::EquivalenceHash name_hash = xtypes::type_name_identifier(name).hash();
  // The batch holds the name by view: it is registered before `name` goes.
  batch.push_back({name, name_hash, std::move(object)});
  return register_batch(std::move(batch));
}

std::optional<xtypes::CompleteTypeObject> XmlTypeRegistry::get_type_object(
    std::string_view name) const {
  const auto types = registry_->read();
  const auto hash = types->hash_by_name().find(name);
  if (hash == types->hash_by_name().end()) return std::nullopt;
  // A name can lead to a hash that has no complete object; that also gives none, just like an
  // unknown name.
  const auto object = types->complete_objects().find(hash->second);
  if (object == types->complete_objects().end()) return std::nullopt;
  return object->second;
}

DdsResult<std::shared_ptr<const xtypes::DynamicTypeSupport>> XmlTypeRegistry::get_type_support(
    std::string_view name) const {
  // This call opens and closes its own read access and returns a copy, so the access opened below
  // is not nested in it.
  auto object = get_type_object(name);
  if (!object) return fail_with("XML types: type '" + std::string(name) + "' not found");
  const auto types = registry_->read();
  auto support = xtypes::DynamicTypeSupport::with_registry(
      xtypes::TypeObject{xtypes::CompleteTypeObject(std::move(*object))}, *types);
  if (!support) return tl::unexpected(std::move(support.error()));
  return std::make_shared<const xtypes::DynamicTypeSupport>(std::move(*support));
}

std::optional<std::string_view> XmlTypeRegistry::type_name(std::size_t index) const {
  // An index past the end gives none, so a caller can list the names by counting up from 0 until
  // that happens.
  if (index >= names_.size()) return std::nullopt;
  return names_[index];
}

}  // namespace zorvane::config::xml
