// XML type registries of the C API, each the caller's own: loads of files and texts, the
// registered names in registration order, and type objects and dynamic type supports taken out
// by name as handles independent of the registry.

#include <memory>
#include <string>

#include "config/xml/xml_type_registry.hpp"
#include "dynamic_cells.hpp"
#include "entry.hpp"
#include "type_object.hpp"
#include "xtypes/dynamic_type_support.hpp"

using namespace zorvane::ffi;
using zorvane::config::xml::XmlTypeRegistry;

namespace {

using XmlTypeRegistryCell = Cell<HandleKind::XmlTypeRegistry, XmlTypeRegistry>;

// `Handle` may be const or not, which lets one helper serve both the calls that load into the
// registry and those that only read it.
template <class Handle, class Body>
std::int32_t on_registry(Handle* registry, std::initializer_list<Required> outputs, Body&& body) {
  return on_cell<XmlTypeRegistryCell>(registry, "registry", outputs, body);
}

// The body called with the registry and the text, which must be UTF-8 (else 11).
template <class Handle, class Body>
std::int32_t on_registry_text(Handle* registry, const char* text, std::string_view text_name,
                              std::initializer_list<Required> outputs, Body&& body) {
  return entry([&]() -> std::int32_t {
    // The registry and the text are checked for null together, before the outputs are. The text is
    // examined only once the registry has opened, so a bad handle is reported ahead of bad text.
    if (auto code = check_required({{registry, "registry"}, {text, text_name}})) return code;
    return on_registry(registry, outputs, [&](auto& types) -> std::int32_t {
      const auto checked = text_in(text);
      if (!checked) return ZorvaneBadParameter;
      return body(types, *checked);
    });
  });
}

}  // namespace

extern "C" {

std::int32_t zorvane_xml_type_registry_create(ZorvaneXmlTypeRegistry** out) {
  return entry([&]() -> std::int32_t {
    // The new registry starts out empty and belongs to the caller, who ends it with
    // zorvane_xml_type_registry_destroy.
    if (auto code = check_required({{out, "out"}})) return code;
    *out = make_handle<ZorvaneXmlTypeRegistry, XmlTypeRegistryCell>(XmlTypeRegistry{});
    return ZorvaneOk;
  });
}

std::int32_t zorvane_xml_type_registry_from_file(const char* path, ZorvaneXmlTypeRegistry** out) {
  return entry([&]() -> std::int32_t {
    if (auto code = check_required({{path, "path"}, {out, "out"}})) return code;
    const auto checked = text_in(path);
    if (!checked) return ZorvaneBadParameter;
    // The file is loaded into a local registry that moves into a handle only on success. When the
    // load fails, the local is discarded, `out` stays unwritten and the caller has nothing to
    // destroy.
    XmlTypeRegistry types;
    if (auto loaded = types.load_types_file(std::string(*checked)); !loaded) {
      return error_to_return_code(loaded.error());
    }
    *out = make_handle<ZorvaneXmlTypeRegistry, XmlTypeRegistryCell>(std::move(types));
    return ZorvaneOk;
  });
}

std::int32_t zorvane_xml_type_registry_load_file(ZorvaneXmlTypeRegistry* registry,
                                                 const char* path) {
  // Loads into a registry that already exists. Unlike zorvane_xml_type_registry_from_file, a
  // failure leaves the caller still holding the handle, which must be destroyed as usual.
  return on_registry_text(registry, path, "path", {},
                          [](XmlTypeRegistry& types, std::string_view checked) {
                            return to_return_code(types.load_types_file(std::string(checked)));
                          });
}

std::int32_t zorvane_xml_type_registry_load_str(ZorvaneXmlTypeRegistry* registry, const char* xml) {
  // `xml` is the document text itself, not a path. It ends at the first NUL, as there is no length
  // parameter.
  return on_registry_text(registry, xml, "xml", {},
                          [](XmlTypeRegistry& types, std::string_view checked) {
                            return to_return_code(types.load_str(checked));
                          });
}

std::int32_t zorvane_xml_type_registry_get_type_support(const ZorvaneXmlTypeRegistry* registry,
                                                        const char* name,
                                                        ZorvaneDynamicTypeSupport** out) {
  return on_registry_text(
      registry, name, "name", {{out, "out"}},
      [&](const XmlTypeRegistry& types, std::string_view checked) {
        auto support = types.get_type_support(checked);
        // A handle is made only when the lookup succeeds. Otherwise the code comes from the
        // registry's own error and `out` keeps its old value.
        if (support) {
          *out = make_handle<ZorvaneDynamicTypeSupport, DynamicTypeSupportCell>(*support);
        }
        return to_return_code(support);
      });
}

std::int32_t zorvane_xml_type_registry_get_type_object(const ZorvaneXmlTypeRegistry* registry,
                                                       const char* name, ZorvaneTypeObject** out) {
  return on_registry_text(
      registry, name, "name", {{out, "out"}},
      [&](const XmlTypeRegistry& types, std::string_view checked) -> std::int32_t {
        // An unknown name answers ZorvaneNotFound directly, since this lookup gives no error to
        // translate. The handle is made with an empty dependency list, so dynamic_support_of and
        // decoding_type_of take their branch without a registry for it.
        auto object = types.get_type_object(checked);
        if (!object) return ZorvaneNotFound;
        *out = make_handle<ZorvaneTypeObject, TypeObjectCell>(
            TypeObjectHandle{{std::move(*object)}, {}});
        return ZorvaneOk;
      });
}

std::int32_t zorvane_xml_type_registry_type_count(const ZorvaneXmlTypeRegistry* registry,
                                                  std::size_t* out) {
  // Together with zorvane_xml_type_registry_type_name this lets a caller list the registry:
  // indexes start at 0 and end one below the count. Loading more in between can change the count,
  // so it should be read again afterwards.
  return on_registry(registry, {{out, "out"}}, [&](const XmlTypeRegistry& types) {
    *out = types.type_count();
    return ZorvaneOk;
  });
}

std::int32_t zorvane_xml_type_registry_type_name(const ZorvaneXmlTypeRegistry* registry,
                                                 std::size_t index, char* buf, std::size_t buf_len,
                                                 std::size_t* out_len) {
  return on_registry(registry, {{buf, "buf"}, {out_len, "out_len"}},
                     [&](const XmlTypeRegistry& types) -> std::int32_t {
                       // An index without a name gives nothing and is reported as 11, before `buf`
                       // or `out_len` is touched.
                       const auto name = types.type_name(index);
                       if (!name) return ZorvaneBadParameter;
                       return copy_name_out(*name, buf, buf_len, out_len,
                                            "type name contains interior NUL byte");
                     });
}

void zorvane_xml_type_registry_destroy(ZorvaneXmlTypeRegistry* registry) {
  // A handle that does not open as a registry is ignored. Type objects and type supports taken out
  // earlier have cells of their own and must be freed separately.
  if (auto* cell = open<XmlTypeRegistryCell>(registry)) free_cell(cell);
}

}  // extern "C"
