/* QoS profile files loaded at run time and the environment overrides, through the C API. */
#define _POSIX_C_SOURCE 200809L /* mkdtemp */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "check.h"
#include "zorvane/zorvane.h"

/* Writes small QoS files into a temporary directory, loads them, and creates writers by profile
   name to see which values reach them; the last case covers the multicast TTL override. main must
   fill g_dir before a case runs, because write_file builds its paths from it. Afterwards main
   removes the files by name, so a case that writes a new file must also add its name to the list
   there. */
static char g_dir[64];

/* Writes `text` to `name` inside the test's directory; the path lives until the next call. */
static const char* write_file(const char* name, const char* text) {
  static char path[128];
  snprintf(path, sizeof path, "%s/%s", g_dir, name);
  FILE* file = fopen(path, "w");
  CHECK(file != NULL);
  if (file != NULL) {
    fputs(text, file);
    fclose(file);
  }
  return path;
}

/* A chain of three: Root sets depth 3 and best effort, Mid builds on Root and sets depth 5, Prof
   builds on Mid and sets nothing. Prof therefore ends with depth 5 from Mid and best effort from
   Root. */
static const char kJson[] =
    "{\"libraries\": {\"Lib\": {\"name\": \"Lib\", \"qos_profiles\": ["
    " {\"name\": \"Root\", \"datawriter_qos\": {\"history\": {\"kind\": \"KEEP_LAST_HISTORY_QOS\","
    "   \"depth\": 3}, \"reliability\": {\"kind\": \"BEST_EFFORT_RELIABILITY_QOS\"}}},"
    " {\"name\": \"Mid\", \"datawriter_qos\": {\"base_name\": \"Root\", \"history\":"
    "   {\"kind\": \"KEEP_LAST_HISTORY_QOS\", \"depth\": 5}}},"
    " {\"name\": \"Prof\", \"datawriter_qos\": {\"base_name\": \"Mid\"}}]}}}";

/* Sets the history only, so the reliability of a writer made from it is the default. */
static const char kXml[] =
    "<dds><qos_library name=\"XLib\"><qos_profile name=\"P\"><datawriter_qos>"
    "<history><kind>KEEP_LAST_HISTORY_QOS</kind><depth>9</depth></history>"
    "</datawriter_qos></qos_profile></qos_library></dds>";

/* The history depth and reliability kind of a writer made with `profile`. */
static void writer_of_profile(const char* profile, int32_t depth, int32_t reliability) {
  check_row(profile);
  ZorvaneDomainParticipant* participant = new_participant(4);
  ZorvanePublisher* publisher = NULL;
  ZorvaneTopic* topic = NULL;
  ZorvaneDataWriter* writer = NULL;
  CHECK_INT(zorvane_create_publisher(participant, NULL, &publisher), ZorvaneOk);
  CHECK_INT(zorvane_create_topic(participant, "T", "Foo", -1, NULL, &topic), ZorvaneOk);
  CHECK_INT(zorvane_create_datawriter_with_profile(publisher, topic, profile, NULL, 0, &writer),
            ZorvaneOk);
  ZorvaneDataWriterQos* qos = NULL;
  /* Asks the writer, not the loaded profile, so the check covers the whole way from file to
     entity. */
  CHECK_INT(zorvane_datawriter_get_qos(writer, &qos), ZorvaneOk);
  int32_t kind = -1;
  int32_t got_depth = -1;
  int64_t blocking = 0;
  CHECK_INT(zorvane_datawriter_qos_get_history(qos, &kind, &got_depth), ZorvaneOk);
  CHECK_INT(got_depth, depth);
  /* Overwrites the history kind read above; only the reliability kind is compared. */
  CHECK_INT(zorvane_datawriter_qos_get_reliability(qos, &kind, &blocking), ZorvaneOk);
  CHECK_INT(kind, reliability);
  CHECK_INT(zorvane_datawriter_qos_destroy(qos), ZorvaneOk);
  /* Each handle given back, as the entities' deletion alone leaves them allocated. */
  CHECK_INT(zorvane_participant_delete_contained_entities(participant), ZorvaneOk);
  CHECK_INT(zorvane_delete_datawriter(writer), ZorvaneOk);
  CHECK_INT(zorvane_delete_publisher(publisher), ZorvaneOk);
  CHECK_INT(zorvane_delete_topic(topic), ZorvaneOk);
  CHECK_INT(zorvane_delete_participant(participant), ZorvaneOk);
  check_row(NULL);
}

static void json_and_xml_files_give_their_profiles(void) {
  const char* paths[2];
  char json_path[128];
  /* Copied because write_file returns the same buffer on each call: without the copy both entries
     would name b.XML. */
  strcpy(json_path, write_file("a.json", kJson));
  paths[0] = json_path;
  paths[1] = write_file("b.XML", kXml);
  CHECK_INT(zorvane_load_profiles(paths, 2), ZorvaneOk);
  /* Three levels of base names, the innermost merged first. */
  writer_of_profile("Lib::Prof", 5, 0);
  /* Depth 9 comes from the file and reliability 1 from the defaults. */
  writer_of_profile("XLib::P", 9, 1);
}

static void failures_name_their_cause(void) {
  const char* missing[] = {"/nonexistent/zorvane/q.json"};
  CHECK_INT(zorvane_load_profiles(missing, 1), ZorvaneError);
  /* The words after the colon are the system's own message for a missing file. */
  CHECK_TEXT(last_error(), "Failed to read QoS file: No such file or directory");
  /* Valid JSON, but an array where an object is expected: the file is read and then refused for
     its shape. */
  const char* not_a_document[] = {write_file("c.json", "[1, 2]")};
  CHECK_INT(zorvane_load_profiles(not_a_document, 1), ZorvaneError);
  CHECK_TEXT(last_error(), "Failed to parse QoS JSON: expected QosLibrary or { libraries: {...} }");
  const char* with_null[] = {"x.json", NULL};
  /* The first file does not exist either, yet the answer is about the NULL: the entries are
     checked before a file is opened. */
  CHECK_INT(zorvane_load_profiles(with_null, 2), ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: entry");
  /* A NULL array is refused even with a count of 0. */
  CHECK_INT(zorvane_load_profiles(NULL, 0), ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: paths");
  const char* not_utf8[] = {"\xff.json"};
  CHECK_INT(zorvane_load_profiles(not_utf8, 1), ZorvaneBadParameter);
}

static void the_default_profile_override_is_used(void) {
  /* Loaded here as well, so the case does not depend on an earlier one. Lib may already be known
     from a.json, and loading it again must succeed. */
  const char* paths[] = {write_file("d.json", kJson)};
  CHECK_INT(zorvane_load_profiles(paths, 1), ZorvaneOk);
  CHECK_INT(zorvane_env_set_default_qos_profile("Lib::Root"), ZorvaneOk);
  /* The empty profile name picks the override, so the writer gets depth 3 and best effort from
     Root. */
  writer_of_profile("", 3, 0);
  CHECK_INT(zorvane_env_set_default_qos_profile(""), ZorvaneOk);
  CHECK_INT(zorvane_env_set_default_qos_profile(NULL), ZorvaneNullPointer);
}

static void the_multicast_ttl_override(void) {
  uint8_t ttl = 0;
  uint8_t has_value = 9;
  CHECK_INT(zorvane_env_get_multicast_ttl(&ttl, &has_value), ZorvaneOk);
  /* Holds only before a TTL has been set: this case must be the first to set one, and it does not
     unset it again. */
  CHECK_INT(has_value, 0);
  /* 255 is the largest value the type holds; the 1 after it shows that a later set replaces an
     earlier one. */
  const uint8_t values[] = {255, 1};
  for (size_t i = 0; i < sizeof values; ++i) {
    CHECK_INT(zorvane_env_set_multicast_ttl(values[i]), ZorvaneOk);
    CHECK_INT(zorvane_env_get_multicast_ttl(&ttl, &has_value), ZorvaneOk);
    CHECK_INT(has_value, 1);
    CHECK_INT(ttl, values[i]);
  }
  /* Both outputs are required, even when the caller wants just one of them. */
  CHECK_INT(zorvane_env_get_multicast_ttl(NULL, &has_value), ZorvaneNullPointer);
  CHECK_INT(zorvane_env_get_multicast_ttl(&ttl, NULL), ZorvaneNullPointer);
}

int main(void) {
  strcpy(g_dir, "/tmp/zorvane_profiles_XXXXXX");
  /* Replaces the X's in place, which is why the template was copied into the writable g_dir. */
  if (mkdtemp(g_dir) == NULL) return 1;
  static const TestCase cases[] = {
      {"json_and_xml_files_give_their_profiles", json_and_xml_files_give_their_profiles},
      {"failures_name_their_cause", failures_name_their_cause},
      {"the_default_profile_override_is_used", the_default_profile_override_is_used},
      {"the_multicast_ttl_override", the_multicast_ttl_override},
  };
  /* Held back so that the directory is cleaned up after failed cases too. */
  const int status = RUN_CASES(cases);
  const char* names[] = {"a.json", "b.XML", "c.json", "d.json"};
  char path[128];
  for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
    snprintf(path, sizeof path, "%s/%s", g_dir, names[i]);
    unlink(path);
  }
  /* rmdir removes only an empty directory, so the files have to go first. */
  rmdir(g_dir);
  return status;
}
