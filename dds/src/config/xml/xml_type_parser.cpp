// The frame of a type-definition document: its root, the containers (types, modules, type
// groups) and the elements that define nothing (includes, forward declarations, constants).

#include "config/xml/xml_type_parser.hpp"

#include "config/xml/xml_document.hpp"
#include "config/xml/xml_type_parse_internal.hpp"

namespace zorvane::config::xml {

namespace {

using Reader = XmlParsed<void> (*)(pugi::xml_node, const XmlScope&, XmlDefinitions&);

// A null result means the element is not a definition. Both `read_container` and
// `count_definitions` rely on that, so a kind added here is read and counted alike. A "valuetype"
// goes through the struct reader.
Reader definition_reader(std::string_view kind) {
  if (kind == "struct" || kind == "valuetype") return read_struct;
  if (kind == "enum") return read_enum;
  if (kind == "union") return read_union;
  if (kind == "bitmask") return read_bitmask;
  if (kind == "bitset") return read_bitset;
  if (kind == "typedef") return read_typedef;
  return nullptr;
}

// On success the "file" attribute is known to be present, which `includes_in` relies on when it
// dereferences it. The value itself is dropped here.
XmlParsed<void> check_include(const XmlElement& element) {
  if (auto checked = check_attributes(element, {"file"}); !checked) return checked;
  return require_attribute(element, "file").map([](std::string_view) {});
}

// Recursion follows the elements, whose depth the document bounds.
XmlParsed<void> read_container(pugi::xml_node container, const XmlScope& scope,
                               XmlDefinitions& out) {
  for (pugi::xml_node child : element_children(container)) {
    const std::string_view kind = local_name(child);
    XmlParsed<void> done;
    // `done` starts out as success, so a branch that sets nothing, as for "const", passes the
    // check at the end of the loop. Constants were already read by `read_constants` before any
    // container.
    if (const Reader reader = definition_reader(kind)) {
      done = reader(child, scope, out);
    } else if (kind == "module") {
      auto name = require_attribute(XmlElement(child), "name");
      if (!name) return tl::unexpected(std::move(name.error()));
      // A module "B" read in scope "A" gives its content the scope "A::B". The fresh `XmlScope`
      // also starts without a remembered constant, which matters because the same name may resolve
      // to another constant in the inner scope.
      done = read_container(child, XmlScope{scope.constants, qualify(scope.name, *name)}, out);
    } else if (kind == "type") {
      // A type group adds no name, so its content is read in the enclosing scope itself.
      done = read_container(child, scope, out);
    } else if (kind == "include") {
      done = check_include(XmlElement(child));
    } else if (kind == "forward_dcl") {
      const XmlElement declaration(child);
      done = check_attributes(declaration, {"name", "kind", "type"});
      if (done) done = require_attribute(declaration, "name").map([](std::string_view) {});
    } else if (kind != "const") {
      return fail_at(child, "unknown element <" + std::string(kind) + ">");
    }
    if (!done) return done;
  }
  return {};
}

// The definitions the containers under `parent` hold, for the list to be made once: a type
// file is mostly definitions, and each growth would move all of them.
std::size_t count_definitions(pugi::xml_node parent) {
  // The count only sizes the reservation: nothing is validated here, and elements that later fail
  // are counted too. A module with two structs and a nested module with one enum gives 3.
  std::size_t count = 0;
  for (pugi::xml_node child : element_children(parent)) {
    const std::string_view kind = local_name(child);
    if (definition_reader(kind) != nullptr) {
      ++count;
    } else if (kind == "module" || kind == "type" || kind == "types") {
      count += count_definitions(child);
    }
  }
  return count;
}

// Sections allowed beside the types under a "dds" root, whose content is passed over by
// `definitions_of`. Other unknown names there are an error, so a misspelt "types" is reported
// instead of silently losing its definitions.
bool skipped_under_dds(std::string_view kind) {
  return kind == "log" || kind == "profiles" || kind == "qos_library" || kind == "domain_library" ||
         kind == "library_settings" || kind == "domain_participant_library";
}

XmlParsed<XmlDefinitions> definitions_of(pugi::xml_node root) {
  // Constants come first so that a bound can name one declared further down the document. The
  // table must stay alive while `scope` is in use, since the scope holds it by reference.
  auto constants = read_constants(root);
  if (!constants) return tl::unexpected(std::move(constants.error()));
  const XmlScope scope{*constants, {}};
  XmlDefinitions out;
  const std::string_view kind = local_name(root);
  if (kind == "types" || kind == "dds") out.reserve(count_definitions(root));
  if (kind == "types") {
    if (auto done = read_container(root, scope, out); !done) {
      return tl::unexpected(std::move(done.error()));
    }
    return out;
  }
  if (kind != "dds") {
    return fail_at(root, "expected <dds> or <types> root, found <" + std::string(kind) + ">");
  }
  for (pugi::xml_node child : element_children(root)) {
    const std::string_view child_kind = local_name(child);
    XmlParsed<void> done;
    if (child_kind == "types") {
      done = read_container(child, scope, out);
    } else if (child_kind == "include") {
      done = check_include(XmlElement(child));
    } else if (!skipped_under_dds(child_kind)) {
      return fail_at(child, "unknown element <" + std::string(child_kind) + ">");
    }
    if (!done) return tl::unexpected(std::move(done.error()));
  }
  return out;
}

// Collects includes without reading constants or definitions, so a document whose definitions
// would be rejected can still list its files. Elements of other kinds are ignored rather than
// refused, and their children are not searched.
XmlParsed<void> includes_in(pugi::xml_node parent, std::vector<std::string>& out) {
  for (pugi::xml_node child : element_children(parent)) {
    const std::string_view kind = local_name(child);
    if (kind == "dds" || kind == "type" || kind == "types" || kind == "module") {
      if (auto done = includes_in(child, out); !done) return done;
    } else if (kind == "include") {
      const XmlElement include(child);
      if (auto done = check_include(include); !done) return done;
      // Copied into a string because the attribute value points into the document, which the text
      // overload of the scan destroys on return.
      out.emplace_back(*include.attribute("file"));
    }
  }
  return {};
}

}  // namespace

std::string xml_types_parse_error(std::string_view description) {
  return "XML types: parse error: " + std::string(description);
}

tl::expected<std::vector<XmlTypeDefinition>, std::string> parse_xml_types(
    const XmlDocument& document) {
  auto definitions = definitions_of(document.root());
  // The failure holds a node of the document, so it is turned into text here, while the document
  // is still alive.
  if (!definitions) return tl::unexpected(describe_failure(document, definitions.error()));
  return std::move(*definitions);
}

tl::expected<std::vector<XmlTypeDefinition>, std::string> parse_xml_types(std::string_view text) {
  auto document = XmlDocument::parse(text);
  if (!document) return tl::unexpected(xml_types_parse_error(document.error()));
  return parse_xml_types(*document);
}

tl::expected<std::vector<std::string>, std::string> scan_xml_type_includes(
    const XmlDocument& document) {
  std::vector<std::string> files;
  if (auto done = includes_in(document.root(), files); !done) {
    return tl::unexpected(describe_failure(document, done.error()));
  }
  return files;
}

tl::expected<std::vector<std::string>, std::string> scan_xml_type_includes(std::string_view text) {
  auto document = XmlDocument::parse(text);
  if (!document) return tl::unexpected(xml_types_parse_error(document.error()));
  return scan_xml_type_includes(*document);
}

}  // namespace zorvane::config::xml
