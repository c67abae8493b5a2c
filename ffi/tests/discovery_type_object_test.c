/* Waiting for the type object of a topic another participant writes, and the type object of a
 * publication record. */
#include <string.h>

#include "check.h"
#include "roads.h"
#include "zorvane/zorvane.h"

/* A writer of a keyed topic made from field descriptors, whose type has a type object. */
static ZorvaneDataWriter* typed_writer(Road* road, ZorvaneTopic** topic) {
  /* Three parallel arrays describe the fields by index, and the 2 in the call is their common
     length. Field 0, "id", is the key and field 1, "x", is not. */
  static const char* const kNames[] = {"id", "x"};
  static const uint32_t kTypes[] = {1, 1};
  static const uint8_t kKeys[] = {1, 0};
  CHECK_INT(zorvane_create_topic_with_field_descriptors(road->writing, "Typed", "TypedType", 0,
                                                        NULL, kNames, kTypes, kKeys, 2, topic),
            ZorvaneOk);
  ZorvaneDataWriter* writer = NULL;
  /* The topic goes back through the parameter because the caller has to delete both, the writer
     first. */
  CHECK_INT(zorvane_create_datawriter(road->publisher, *topic, NULL, NULL, 0, &writer), ZorvaneOk);
  return writer;
}

static void waiting_for_a_type_object(void) {
  Road road;
  road_open(&road, 0, "Untyped", 0);
  ZorvaneTypeObject* type = NULL;
  char name[64];
  size_t length = 0;
  check_row("nothing discovered, time-out 0");
  /* The road is open, but its topic is "Untyped" and nobody writes "Typed" yet, so a single look
     finds nothing and the handle stays NULL. */
  CHECK_INT(zorvane_participant_wait_for_type_object(road.reading, "Typed", 0, &type, name,
                                                     sizeof name, &length),
            ZorvaneDiscoveryTimeout);
  CHECK(type == NULL);

  ZorvaneTopic* topic = NULL;
  /* Made only after the first row, which needs the topic to be absent. */
  ZorvaneDataWriter* writer = typed_writer(&road, &topic);
  check_row("a one-byte name buffer: the length, no handle");
  /* One byte could hold nothing but a terminator, while "TypedType" needs 10. The mark shows that
     not even the terminator is written on refusal. */
  char tiny[1] = {'#'};
  /* The long time-out covers discovery. The answer is "too small" and not a time-out, so the type
     has been found by then and length is 9, without the terminator. */
  CHECK_INT(zorvane_participant_wait_for_type_object(road.reading, "Typed", 10000, &type, tiny,
                                                     sizeof tiny, &length),
            ZorvaneBufferTooSmall);
  CHECK_INT(length, strlen("TypedType"));
  CHECK(type == NULL);
  CHECK_INT(tiny[0], '#');

  check_row("the retry finds it at once, with the name and the members");
  /* Time-out 0 is enough because the refused call has already waited for discovery and did not use
     up what it found. */
  CHECK_INT(zorvane_participant_wait_for_type_object(road.reading, "Typed", 0, &type, name,
                                                     sizeof name, &length),
            ZorvaneOk);
  CHECK_TEXT(name, "TypedType");
  int32_t members = 0;
  CHECK_INT(zorvane_type_object_member_count(type, &members), ZorvaneOk);
  CHECK_INT(members, 2);
  /* From here on type holds a stale address. The rows below pass only the address of the variable,
     and their calls all fail, so it is not read again. */
  zorvane_type_object_destroy(type);

  check_row("pointers in order; a topic name that is not UTF-8");
  /* With every pointer NULL the message names topic_name, which shows that it is checked ahead of
     the others. */
  CHECK_INT(zorvane_participant_wait_for_type_object(road.reading, NULL, 0, NULL, NULL, 0, NULL),
            ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: topic_name");
  /* Everything but the length pointer is valid here. It is required even when the name buffer is
     large enough. */
  CHECK_INT(zorvane_participant_wait_for_type_object(road.reading, "T", 0, &type, name, sizeof name,
                                                     NULL),
            ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: out_len");
  CHECK_INT(zorvane_participant_wait_for_type_object(road.reading, "\xff", 0, &type, name,
                                                     sizeof name, &length),
            ZorvaneBadParameter);
  check_row(NULL);
  /* The writer goes before the topic it writes. Neither is known to the road, so both are deleted
     before it closes. */
  CHECK_INT(zorvane_delete_datawriter(writer), ZorvaneOk);
  CHECK_INT(zorvane_delete_topic(topic), ZorvaneOk);
  road_close(&road);
}

static void a_record_without_a_type_object(void) {
  Road road;
  road_open(&road, 0, "Plain", 1);
  ZorvanePublicationBuiltinTopicData* data = NULL;
  /* A size query whose count is thrown away: the compound literal gives the call a place to write
     to, and just the return code is checked. */
  CHECK_INT(zorvane_datareader_get_matched_publications(road.reader, NULL, 0, &(size_t){0}),
            ZorvaneOk);
  uint8_t handle[16];
  size_t count = 0;
  CHECK_INT(zorvane_datareader_get_matched_publications(road.reader, handle, 1, &count), ZorvaneOk);
  CHECK_INT(count, 1);
  CHECK_INT(zorvane_datareader_get_matched_publication_data(road.reader, handle, &data), ZorvaneOk);
  ZorvaneTypeObject* type = NULL;
  /* A planted message, to show that "not found" is an ordinary answer which leaves the last error
     as it was. */
  store_profile_error("kept");
  CHECK_INT(zorvane_publication_builtin_topic_data_take_type_object(data, &type), ZorvaneNotFound);
  CHECK(type == NULL);
  CHECK_TEXT(last_error(), "QoS profile not found: kept");
  /* A NULL record is a misuse and does store a message, which replaces the planted one. */
  CHECK_INT(zorvane_publication_builtin_topic_data_take_type_object(NULL, &type),
            ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: data");
  /* The failed take did not consume the record, so it is still the caller's to destroy. */
  CHECK_INT(zorvane_publication_builtin_topic_data_destroy(data), ZorvaneOk);
  road_close(&road);
}

int main(void) {
  /* The cases are independent, each with its own road and its own topic name. */
  static const TestCase kCases[] = {
      {"waiting for a type object", waiting_for_a_type_object},
      {"a record without a type object", a_record_without_a_type_object},
  };
  return RUN_CASES(kCases);
}
