/* XML type registries and type-object handles through the C API, over the XML type documents
 * the C++ tests share (XML_TYPES_DIR). */
#define _POSIX_C_SOURCE 200809L

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "check.h"
#include "zorvane/zorvane.h"

/* The document at XML_TYPES_DIR/relative, NUL-terminated, in a buffer of the caller's. */
static char* read_document(const char* relative) {
  /* Room for 511 characters and the NUL; a longer path would be cut by snprintf. */
  char path[512];
  snprintf(path, sizeof path, "%s/%s", XML_TYPES_DIR, relative);
  FILE* file = fopen(path, "rb");
  CHECK(file != NULL);
  /* CHECK does not leave the function, so the NULL file needs its own return before the seeks. */
  if (file == NULL) return NULL;
  /* The size is the offset at the end of the file, and the second seek goes back so that the read
     starts at the first byte. */
  fseek(file, 0, SEEK_END);
  long size = ftell(file);
  fseek(file, 0, SEEK_SET);
  char* text = malloc((size_t)size + 1);
  size_t got = fread(text, 1, (size_t)size, file);
  /* Ends the text after the bytes actually read, which also holds when fread returns fewer than
     size; the extra byte allocated is for this NUL. */
  text[got] = '\0';
  fclose(file);
  return text;
}

/* Returns a static buffer that the next call overwrites, so a result has to be used before another
   path is asked for. */
static const char* document_path(const char* relative) {
  static char path[512];
  snprintf(path, sizeof path, "%s/%s", XML_TYPES_DIR, relative);
  return path;
}

/* Creates a registry and loads one document into it. The caller destroys the registry, and may
   free the text as soon as this returns. */
static ZorvaneXmlTypeRegistry* registry_of(const char* xml) {
  ZorvaneXmlTypeRegistry* registry = NULL;
  CHECK_INT(zorvane_xml_type_registry_create(&registry), ZorvaneOk);
  CHECK_INT(zorvane_xml_type_registry_load_str(registry, xml), ZorvaneOk);
  return registry;
}

/* The registered names joined by spaces. */
static const char* names_of(const ZorvaneXmlTypeRegistry* registry) {
  static char joined[512];
  /* The static buffer keeps the last result and strcat appends, so it is emptied first; a registry
     without types then gives an empty string. The result lasts until the next call. */
  joined[0] = '\0';
  size_t count = 0;
  CHECK_INT(zorvane_xml_type_registry_type_count(registry, &count), ZorvaneOk);
  for (size_t i = 0; i < count; ++i) {
    /* Holds names of up to 63 characters; a longer one would show up as a failed check below. */
    char name[64];
    size_t length = 0;
    CHECK_INT(zorvane_xml_type_registry_type_name(registry, i, name, sizeof name, &length),
              ZorvaneOk);
    /* The space goes before each name but the first, so two names give "P::Color P::Point" with
       nothing trailing. */
    if (i > 0) strcat(joined, " ");
    strcat(joined, name);
  }
  return joined;
}

/* Each document under errors/ fails as text with the text and position its last comment
 * states, and registers nothing. */
static void each_bad_document_fails_with_its_text(void) {
  char dir_path[512];
  snprintf(dir_path, sizeof dir_path, "%s/errors", XML_TYPES_DIR);
  DIR* dir = opendir(dir_path);
  CHECK(dir != NULL);
  if (dir == NULL) return;
  int documents = 0;
  for (struct dirent* entry = readdir(dir); entry != NULL; entry = readdir(dir)) {
    /* Passes over the "." and ".." entries as well as files of other kinds. */
    if (strstr(entry->d_name, ".xml") == NULL) continue;
    ++documents;
    /* Fits the prefix of 7 characters, a file name of up to 255 and the NUL, 263 bytes in all. */
    char relative[300];
    snprintf(relative, sizeof relative, "errors/%s", entry->d_name);
    check_row(relative);
    char* text = read_document(relative);
    /* The expectation travels inside the document itself: a comment "<!-- expect: some text -->"
       yields "some text", the part between the marker and the next " -->". */
    const char* open = strstr(text, "<!-- expect: ");
    CHECK(open != NULL);
    if (open != NULL) {
      char expected[512];
      const char* start = open + strlen("<!-- expect: ");
      const char* end = strstr(start, " -->");
      snprintf(expected, sizeof expected, "%.*s", (int)(end - start), start);
      /* A new registry for each document, so that the empty name list below proves this load
         registered nothing. */
      ZorvaneXmlTypeRegistry* registry = NULL;
      CHECK_INT(zorvane_xml_type_registry_create(&registry), ZorvaneOk);
      CHECK_INT(zorvane_xml_type_registry_load_str(registry, text), ZorvaneError);
      /* The text is compared before names_of makes further calls on the registry. */
      CHECK_TEXT(last_error(), expected);
      CHECK_TEXT(names_of(registry), "");
      zorvane_xml_type_registry_destroy(registry);
    }
    free(text);
  }
  check_row(NULL);
  closedir(dir);
  /* Guards against a wrong or nearly empty directory, where the loop would otherwise pass with
     little or nothing checked. */
  CHECK(documents > 20);
}

/* a: key int32, b: optional string bound 10, c: sequence of double. */
static void members_report_codes_flags_and_names(void) {
  char* text = read_document("flags/member_flags.xml");
  ZorvaneXmlTypeRegistry* registry = registry_of(text);
  free(text);
  ZorvaneTypeObject* flags = NULL;
  CHECK_INT(zorvane_xml_type_registry_get_type_object(registry, "Flags", &flags), ZorvaneOk);
  int32_t count = -1;
  CHECK_INT(zorvane_type_object_member_count(flags, &count), ZorvaneOk);
  CHECK_INT(count, 3);
  /* The expected answers in member order: the key member has flags 5, the optional one 2 and the
     plain one 0. The bound of b does not appear in these fields. */
  static const struct {
    const char* name;
    uint32_t type_code;
    uint32_t flags;
  } kMembers[] = {{"a", 5, 5}, {"b", 13, 2}, {"c", 17, 0}};
  for (uint32_t i = 0; i < 3; ++i) {
    check_row(kMembers[i].name);
    /* 99 is none of the expected values, so each field compared below must have been filled in by
       the call. */
    ZorvaneTypeObjectMemberInfo info = {99, 99, 99};
    CHECK_INT(zorvane_type_object_member_info(flags, i, &info), ZorvaneOk);
    /* In this document the member ids follow the declaration order, so id and index are the same
       number. */
    CHECK_INT(info.member_id, i);
    CHECK_INT(info.type_code, kMembers[i].type_code);
    CHECK_INT(info.flags, kMembers[i].flags);
    /* One letter and its NUL, the smallest buffer these names fit in. */
    char name[2];
    size_t length = 0;
    CHECK_INT(zorvane_type_object_member_name(flags, i, name, sizeof name, &length), ZorvaneOk);
    CHECK_TEXT(name, kMembers[i].name);
    int32_t index = -1;
    CHECK_INT(zorvane_type_object_find_member(flags, kMembers[i].name, &index), ZorvaneOk);
    CHECK_INT(index, i);
  }
  check_row(NULL);

  check_row("index at the count, unknown and non-UTF-8 names; the outputs untouched");
  /* The planted text is compared once, after the four refusals below, and so shows that none of
     them replaced it. */
  store_profile_error("kept");
  ZorvaneTypeObjectMemberInfo info = {7, 7, 7};
  /* Valid indexes are 0 to 2, so 3 is the first one past the end. */
  CHECK_INT(zorvane_type_object_member_info(flags, 3, &info), ZorvaneBadParameter);
  CHECK_INT(info.member_id, 7);
  char name[8] = "#";
  size_t length = 42;
  CHECK_INT(zorvane_type_object_member_name(flags, 3, name, sizeof name, &length),
            ZorvaneBadParameter);
  CHECK_INT(length, 42);
  int32_t index = -1;
  CHECK_INT(zorvane_type_object_find_member(flags, "d", &index), ZorvaneNotFound);
  /* The byte 0xff cannot occur in UTF-8, so the name is refused as a parameter rather than
     reported as not found. In both cases index keeps its -1. */
  CHECK_INT(zorvane_type_object_find_member(flags, "\xff", &index), ZorvaneBadParameter);
  CHECK_INT(index, -1);
  CHECK_TEXT(last_error(), "QoS profile not found: kept");
  check_row(NULL);

  check_row("a buffer of the name's length is short by its NUL; the length is reported");
  ZorvaneXmlTypeRegistry* long_names = registry_of(
      "<types><struct name='Long'><member name='temperature' type='int32'/></struct></types>");
  ZorvaneTypeObject* long_struct = NULL;
  CHECK_INT(zorvane_xml_type_registry_get_type_object(long_names, "Long", &long_struct), ZorvaneOk);
  /* "temperature" has 11 characters and needs 12 bytes with its NUL. The length reported leaves
     the NUL out, so a caller has to allocate one byte more than it says. */
  char exact[11] = "#";
  CHECK_INT(zorvane_type_object_member_name(long_struct, 0, exact, sizeof exact, &length),
            ZorvaneBufferTooSmall);
  CHECK_INT(length, 11);
  /* The old first character shows that a short buffer is left alone, not filled with a cut name. */
  CHECK_INT(exact[0], '#');
  char one_more[12];
  CHECK_INT(zorvane_type_object_member_name(long_struct, 0, one_more, sizeof one_more, &length),
            ZorvaneOk);
  CHECK_TEXT(one_more, "temperature");
  check_row(NULL);

  /* The handles are independent of the registry. */
  zorvane_xml_type_registry_destroy(registry);
  zorvane_xml_type_registry_destroy(long_names);
  /* Uses the handle after its registry is gone, which would fail if it merely pointed into the
     registry. */
  CHECK_INT(zorvane_type_object_member_count(flags, &count), ZorvaneOk);
  CHECK_INT(count, 3);
  zorvane_type_object_destroy(flags);
  zorvane_type_object_destroy(long_struct);
}

/* Loads one structure for each extensibility and one that states none, then compares the code each
   type object reports. The types sit in a module, so they are looked up by qualified name. */
static void extensibility_codes(void) {
  ZorvaneXmlTypeRegistry* registry = registry_of(
      "<types><module name='E'>"
      "<struct name='F' extensibility='final'><member name='v' type='int32'/></struct>"
      "<struct name='A' extensibility='appendable'><member name='v' type='int32'/></struct>"
      "<struct name='M' extensibility='mutable'><member name='v' type='int32'/></struct>"
      "<struct name='D'><member name='v' type='int32'/></struct>"
      "</module></types>");
  /* Final is 0, appendable 1 and mutable 2; the structure without the attribute answers 1, the
     same as appendable. */
  static const struct {
    const char* name;
    int32_t code;
  } kRows[] = {{"E::F", 0}, {"E::A", 1}, {"E::M", 2}, {"E::D", 1}};
  for (size_t i = 0; i < sizeof kRows / sizeof kRows[0]; ++i) {
    check_row(kRows[i].name);
    ZorvaneTypeObject* t = NULL;
    CHECK_INT(zorvane_xml_type_registry_get_type_object(registry, kRows[i].name, &t), ZorvaneOk);
    int32_t code = -1;
    CHECK_INT(zorvane_type_object_extensibility(t, &code), ZorvaneOk);
    CHECK_INT(code, kRows[i].code);
    zorvane_type_object_destroy(t);
  }
  check_row(NULL);
  zorvane_xml_type_registry_destroy(registry);
}

/* Every kind but a structure answers 202 to each accessor; typedef and unknown names are not
 * found, by either getter. */
static void lookups_and_other_kinds(void) {
  char* text = read_document("registry/every_kind.xml");
  ZorvaneXmlTypeRegistry* registry = registry_of(text);
  free(text);
  static const char* const kNotStructs[] = {"K::Mode", "K::Rights", "K::Packed", "K::Choice"};
  for (size_t i = 0; i < sizeof kNotStructs / sizeof kNotStructs[0]; ++i) {
    check_row(kNotStructs[i]);
    ZorvaneTypeObject* t = NULL;
    CHECK_INT(zorvane_xml_type_registry_get_type_object(registry, kNotStructs[i], &t), ZorvaneOk);
    /* Stays -1 through all three calls that take it as output, which the single check after the
       last of them confirms. */
    int32_t value = -1;
    ZorvaneTypeObjectMemberInfo info;
    char name[8];
    size_t length = 0;
    CHECK_INT(zorvane_type_object_extensibility(t, &value), ZorvaneWrongTypeObjectKind);
    CHECK_INT(zorvane_type_object_member_count(t, &value), ZorvaneWrongTypeObjectKind);
    CHECK_INT(zorvane_type_object_member_info(t, 0, &info), ZorvaneWrongTypeObjectKind);
    CHECK_INT(zorvane_type_object_member_name(t, 0, name, sizeof name, &length),
              ZorvaneWrongTypeObjectKind);
    /* The kind is reported even for a name no member has, so a caller sees the wrong kind here and
       not ZorvaneNotFound. */
    CHECK_INT(zorvane_type_object_find_member(t, "none", &value), ZorvaneWrongTypeObjectKind);
    CHECK_INT(value, -1);
    zorvane_type_object_destroy(t);
  }
  check_row(NULL);

  char* includes = read_document("includes/common/types.xml");
  /* A second document adds to the same registry; the typedef looked up below comes from it. */
  CHECK_INT(zorvane_xml_type_registry_load_str(registry, includes), ZorvaneOk);
  free(includes);
  /* Three ways to miss: a typedef, a name absent from a known module, and a type that exists as
     "K::Mode" but is asked for without its module. */
  static const char* const kUnknown[] = {"common::SensorId", "K::Missing", "Mode"};
  for (size_t i = 0; i < sizeof kUnknown / sizeof kUnknown[0]; ++i) {
    check_row(kUnknown[i]);
    store_profile_error("kept");
    /* The variable's own address serves as a marker no real handle can equal, so the check after
       the call shows that the output was not written, not even with NULL. */
    ZorvaneTypeObject* t = (ZorvaneTypeObject*)&t;
    /* The two getters report the same miss differently: this one answers ZorvaneNotFound and
       leaves the error text alone, the type support getter answers ZorvaneError with a text of its
       own. This one therefore goes first, while the planted text is still there. */
    CHECK_INT(zorvane_xml_type_registry_get_type_object(registry, kUnknown[i], &t),
              ZorvaneNotFound);
    CHECK(t == (ZorvaneTypeObject*)&t);
    CHECK_TEXT(last_error(), "QoS profile not found: kept");
    ZorvaneDynamicTypeSupport* support = (ZorvaneDynamicTypeSupport*)&support;
    CHECK_INT(zorvane_xml_type_registry_get_type_support(registry, kUnknown[i], &support),
              ZorvaneError);
    CHECK(support == (ZorvaneDynamicTypeSupport*)&support);
    char expected[64];
    snprintf(expected, sizeof expected, "XML types: type '%s' not found", kUnknown[i]);
    CHECK_TEXT(last_error(), expected);
  }
  check_row(NULL);

  check_row("a type support outlives its registry");
  ZorvaneDynamicTypeSupport* support = NULL;
  CHECK_INT(zorvane_xml_type_registry_get_type_support(registry, "K::Everything", &support),
            ZorvaneOk);
  /* The registry goes first on purpose; the type support is then destroyed without it. */
  zorvane_xml_type_registry_destroy(registry);
  zorvane_dynamic_type_support_destroy(support);
  check_row(NULL);
}

/* Registration order: referenced types first, included files first; a reload changes nothing. */
static void names_in_registration_order(void) {
  ZorvaneXmlTypeRegistry* registry = NULL;
  CHECK_INT(zorvane_xml_type_registry_create(&registry), ZorvaneOk);
  size_t count = 99;
  CHECK_INT(zorvane_xml_type_registry_type_count(registry, &count), ZorvaneOk);
  CHECK_INT(count, 0);
  /* Point stands before Color in the text but refers to it, so Color is registered first, as the
     names below show. */
  const char* xml =
      "<types><module name='P'>"
      "<struct name='Point'><member name='c' type='nonBasic' nonBasicTypeName='Color'/></struct>"
      "<enum name='Color'><enumerator name='RED'/></enum>"
      "</module></types>";
  CHECK_INT(zorvane_xml_type_registry_load_str(registry, xml), ZorvaneOk);
  /* Loading the same text again succeeds and adds no second entry for either name. */
  CHECK_INT(zorvane_xml_type_registry_load_str(registry, xml), ZorvaneOk);
  CHECK_TEXT(names_of(registry), "P::Color P::Point");

  check_row("name buffers and indexes");
  /* "P::Point" has 8 characters, so the array has room for it and the NUL. The first call below
     offers 8 bytes and fails, the next offers all 9. */
  char name[9] = "#";
  size_t length = 0;
  CHECK_INT(zorvane_xml_type_registry_type_name(registry, 1, name, 8, &length),
            ZorvaneBufferTooSmall);
  CHECK_INT(length, 8);
  CHECK_INT(name[0], '#');
  CHECK_INT(zorvane_xml_type_registry_type_name(registry, 1, name, 9, &length), ZorvaneOk);
  CHECK_TEXT(name, "P::Point");
  length = 42;
  /* Two types are registered, so index 2 equals the count and is refused with length left at 42. */
  CHECK_INT(zorvane_xml_type_registry_type_name(registry, 2, name, 9, &length),
            ZorvaneBadParameter);
  CHECK_INT(length, 42);
  check_row(NULL);
  zorvane_xml_type_registry_destroy(registry);

  /* app includes ../common beside it, and loaded again keeps its names; a diamond reads its
   * shared file once (a second load reads it again, which that file refuses). */
  static const struct {
    const char* path;
    const char* names;
    /* What loading the same file a second time into the same registry returns. */
    int32_t second_load;
  } kFiles[] = {{"includes/app/types.xml", "common::Unit app::Reading", ZorvaneOk},
                {"includes/diamond/a.xml", "DParent DChild B C A", ZorvaneError}};
  for (size_t i = 0; i < sizeof kFiles / sizeof kFiles[0]; ++i) {
    check_row(kFiles[i].path);
    ZorvaneXmlTypeRegistry* loaded = NULL;
    CHECK_INT(zorvane_xml_type_registry_from_file(document_path(kFiles[i].path), &loaded),
              ZorvaneOk);
    /* In the diamond the shared file's DParent and DChild come first and once, then B and C, and A
       last because it includes the others. */
    CHECK_TEXT(names_of(loaded), kFiles[i].names);
    CHECK_INT(zorvane_xml_type_registry_load_file(loaded, document_path(kFiles[i].path)),
              kFiles[i].second_load);
    /* The names are the same whether the second load succeeded or failed, so a refused load leaves
       the earlier types in place. */
    CHECK_TEXT(names_of(loaded), kFiles[i].names);
    zorvane_xml_type_registry_destroy(loaded);
  }
  check_row(NULL);
}

static void file_failures(void) {
  check_row("a missing file; out untouched");
  /* Again the variable's own address as a marker, to show that a failure does not write the
     output. */
  ZorvaneXmlTypeRegistry* registry = (ZorvaneXmlTypeRegistry*)&registry;
  /* Points into document_path's static buffer, so the expected text has to be built from it before
     the next call of that function. */
  const char* missing = document_path("includes/none.xml");
  CHECK_INT(zorvane_xml_type_registry_from_file(missing, &registry), ZorvaneError);
  CHECK(registry == (ZorvaneXmlTypeRegistry*)&registry);
  /* The fixed words take 35 characters and the path at most 511, so 600 bytes hold both and the
     NUL. */
  char prefix[600];
  snprintf(prefix, sizeof prefix, "Failed to resolve XML types file %s: ", missing);
  /* Only the beginning is compared; what follows the path is left open. */
  CHECK_INT(strncmp(last_error(), prefix, strlen(prefix)), 0);

  check_row("a self-include is a cycle");
  CHECK_INT(
      zorvane_xml_type_registry_from_file(document_path("includes/cycle/self.xml"), &registry),
      ZorvaneError);
  const char* cycle = "XML types: include cycle: ";
  CHECK_INT(strncmp(last_error(), cycle, strlen(cycle)), 0);

  check_row("a directory is not read");
  ZorvaneXmlTypeRegistry* types = NULL;
  CHECK_INT(zorvane_xml_type_registry_create(&types), ZorvaneOk);
  /* Loads into an existing registry, where the failures above came from the call that makes one. */
  CHECK_INT(zorvane_xml_type_registry_load_file(types, document_path("includes")), ZorvaneError);
  /* 31 is the length of the expected text, its last space included. */
  CHECK_INT(strncmp(last_error(), "Failed to read XML types file: ", 31), 0);
  /* A path that is not UTF-8 is a bad parameter, unlike the directory, which gives ZorvaneError. */
  CHECK_INT(zorvane_xml_type_registry_load_file(types, "\xff"), ZorvaneBadParameter);
  zorvane_xml_type_registry_destroy(types);
  check_row(NULL);
}

/* Pointers in argument order; destroy functions ignore NULL and handles of another kind. */
static void null_pointers_and_wrong_kinds(void) {
  /* A structure without members is enough here, since the rows below stop at a NULL pointer before
     any member is needed. */
  ZorvaneXmlTypeRegistry* registry = registry_of("<types><struct name='S'/></types>");
  ZorvaneTypeObject* t = NULL;
  CHECK_INT(zorvane_xml_type_registry_get_type_object(registry, "S", &t), ZorvaneOk);
  int32_t value = 0;
  size_t size = 0;
  char buf[4];
  ZorvaneDynamicTypeSupport* support = NULL;
  /* Each call is refused at its first NULL pointer, named in the text. */
#define NULL_ROW(call, name)                                  \
  do {                                                        \
    check_row(#call);                                         \
    CHECK_INT((call), ZorvaneNullPointer);                    \
    CHECK_TEXT(last_error(), "null pointer argument: " name); \
  } while (0)
  /* The macro labels each row with the source text of its call and joins the argument's name to
     the message, so that name has to be a string literal. */
  NULL_ROW(zorvane_xml_type_registry_create(NULL), "out");
  /* Both pointers are NULL and path is the one named, so the order of the checks is fixed here as
     well. */
  NULL_ROW(zorvane_xml_type_registry_from_file(NULL, NULL), "path");
  /* The file name need not exist: the output pointer is refused before the file matters. */
  NULL_ROW(zorvane_xml_type_registry_from_file("x.xml", NULL), "out");
  NULL_ROW(zorvane_xml_type_registry_load_file(NULL, NULL), "registry");
  NULL_ROW(zorvane_xml_type_registry_load_file(registry, NULL), "path");
  NULL_ROW(zorvane_xml_type_registry_load_str(registry, NULL), "xml");
  NULL_ROW(zorvane_xml_type_registry_get_type_support(registry, NULL, NULL), "name");
  NULL_ROW(zorvane_xml_type_registry_get_type_support(registry, "S", NULL), "out");
  NULL_ROW(zorvane_xml_type_registry_get_type_object(NULL, "S", &t), "registry");
  NULL_ROW(zorvane_xml_type_registry_get_type_object(registry, "S", NULL), "out");
  NULL_ROW(zorvane_xml_type_registry_type_count(NULL, &size), "registry");
  NULL_ROW(zorvane_xml_type_registry_type_count(registry, NULL), "out");
  /* A capacity of 0 does not excuse a NULL buffer, so a caller asking for the length still has to
     pass a real pointer. */
  NULL_ROW(zorvane_xml_type_registry_type_name(registry, 0, NULL, 0, NULL), "buf");
  NULL_ROW(zorvane_xml_type_registry_type_name(registry, 0, buf, sizeof buf, NULL), "out_len");
  NULL_ROW(zorvane_type_object_extensibility(NULL, NULL), "t");
  NULL_ROW(zorvane_type_object_member_count(t, NULL), "out");
  NULL_ROW(zorvane_type_object_member_info(t, 0, NULL), "out");
  NULL_ROW(zorvane_type_object_member_name(t, 0, NULL, 0, &size), "buf");
  NULL_ROW(zorvane_type_object_member_name(t, 0, buf, sizeof buf, NULL), "out_len");
  NULL_ROW(zorvane_type_object_find_member(t, NULL, &value), "name");
  /* The structure has no member "a", yet the answer is the null pointer: the pointers are checked
     before the lookup. */
  NULL_ROW(zorvane_type_object_find_member(t, "a", NULL), "index_out");
#undef NULL_ROW
  check_row(NULL);

  check_row("a handle of another kind is refused with 11");
  /* The cast silences the compiler's type check, so the library itself has to notice at run time
     that the handle is of another kind. */
  CHECK_INT(zorvane_type_object_member_count((const ZorvaneTypeObject*)registry, &value),
            ZorvaneBadParameter);
  CHECK_INT(zorvane_xml_type_registry_type_count((const ZorvaneXmlTypeRegistry*)t, &size),
            ZorvaneBadParameter);
  CHECK_INT(
      zorvane_xml_type_registry_get_type_support((const ZorvaneXmlTypeRegistry*)t, "S", &support),
      ZorvaneBadParameter);
  /* Three destroy calls on handles of the wrong kind must free nothing. The count after them shows
     the registry still works, and both objects are released properly at the end. */
  zorvane_type_object_destroy((ZorvaneTypeObject*)registry);
  zorvane_xml_type_registry_destroy((ZorvaneXmlTypeRegistry*)t);
  zorvane_dynamic_type_support_destroy((ZorvaneDynamicTypeSupport*)t);
  CHECK_INT(zorvane_xml_type_registry_type_count(registry, &size), ZorvaneOk);
  CHECK_INT(size, 1);
  check_row(NULL);

  zorvane_type_object_destroy(NULL);
  zorvane_xml_type_registry_destroy(NULL);
  zorvane_dynamic_type_support_destroy(NULL);
  /* Each handle now goes to its own destroy function, the one call that really frees it. */
  zorvane_type_object_destroy(t);
  zorvane_xml_type_registry_destroy(registry);
}

int main(void) {
  /* The rows carry the functions' own names, and a new case has to be added here to run. */
  static const TestCase kCases[] = {
      {"each_bad_document_fails_with_its_text", each_bad_document_fails_with_its_text},
      {"members_report_codes_flags_and_names", members_report_codes_flags_and_names},
      {"extensibility_codes", extensibility_codes},
      {"lookups_and_other_kinds", lookups_and_other_kinds},
      {"names_in_registration_order", names_in_registration_order},
      {"file_failures", file_failures},
      {"null_pointers_and_wrong_kinds", null_pointers_and_wrong_kinds},
  };
  return RUN_CASES(kCases);
}
