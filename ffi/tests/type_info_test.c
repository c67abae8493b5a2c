/* The type-information builder and the topics of described types through the C API. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "check.h"
#include "roads.h"
#include "zorvane/zorvane.h"

/* Drives the builder and the described topics through opaque C handles: refused arguments first,
   then a structure with every field form, then real samples between two participants. The last
   error is state shared by all calls, so a case plants a known text with store_profile_error and
   later checks whether a refusal replaced it. For delivery, pair_open connects a writer and a
   reader over topics from a MakeTopic function, the instance check sends samples through them, and
   pair_close releases every handle. Each case uses its own domain id, which keeps its participants
   from meeting those of another case. */
static ZorvaneTypeInfo* new_struct(const char* name, int32_t extensibility) {
  ZorvaneTypeInfo* info = NULL;
  CHECK_INT(zorvane_type_info_create(name, extensibility, &info), ZorvaneOk);
  return info;
}

/* The C layer's refusals: each leaves the builder unchanged and the last error as it was,
 * except NULL pointers, which name the argument. */
static void builder_refusals(void) {
  /* The variable's own address serves as a marker that no successful call would store, so the
     comparison further down shows that the refused creations wrote nothing. NULL could not tell an
     untouched pointer from one that was cleared. */
  ZorvaneTypeInfo* info = (ZorvaneTypeInfo*)&info;
  store_profile_error("kept");
  /* Extensibility 3 and -2 lie just outside the accepted values; -1 is accepted a few lines below.
     The byte 0xff cannot occur in UTF-8, so the third call is refused for its name. */
  CHECK_INT(zorvane_type_info_create("S", 3, &info), ZorvaneBadParameter);
  CHECK_INT(zorvane_type_info_create("S", -2, &info), ZorvaneBadParameter);
  CHECK_INT(zorvane_type_info_create("\xff", 0, &info), ZorvaneBadParameter);
  CHECK(info == (ZorvaneTypeInfo*)&info);
  info = new_struct("S", -1);
  /* 16 is the first code past the valid ones, the same limit the identifier tests check. */
  CHECK_INT(zorvane_type_info_add_field(info, "a", 16, 0), ZorvaneBadParameter);
  CHECK_INT(zorvane_type_info_add_sequence_field(info, "a", 99, 0, 0), ZorvaneBadParameter);
  /* Both texts look like UTF-8 but are not: c0 80 is an overlong form of the zero character, and
     ed a0 80 encodes a surrogate. The first tests the field name, the second the type name behind
     a good field name. */
  CHECK_INT(zorvane_type_info_add_field(info, "\xc0\x80", 5, 0), ZorvaneBadParameter);
  CHECK_INT(zorvane_type_info_add_named_type_field(info, "a", "\xed\xa0\x80", 0),
            ZorvaneBadParameter);
  /* This one comparison covers all refusals since the text was planted. It has to stand before the
     NULL checks, which do replace the message. */
  CHECK_TEXT(last_error(), "QoS profile not found: kept");
  /* A structure builder takes no literal and says nothing of it. */
  CHECK_INT(zorvane_type_info_add_enum_literal(info, "RED", 1, 1), ZorvaneOk);
  CHECK_INT(zorvane_type_info_add_bitmask_flag(info, "bit", 1), ZorvaneOk);

  /* Each NULL call is followed at once by its message check, since the next NULL call overwrites
     the text. */
  CHECK_INT(zorvane_type_info_add_field(NULL, "a", 5, 0), ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: type_info");
  CHECK_INT(zorvane_type_info_add_field(info, NULL, 5, 0), ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: field_name");
  CHECK_INT(zorvane_type_info_add_sequence_of_named_field(info, "a", NULL, 0, 0),
            ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: element_hash_name");
  /* The nested builder is checked for NULL before the field name's text. */
  CHECK_INT(zorvane_type_info_add_nested_field(info, "\xff", NULL, 0), ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: nested_type_info");
  CHECK_INT(zorvane_type_info_create("S", 0, NULL), ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: out");

  /* A handle of another kind, and a freed one, are refused. */
  ZorvaneDomainParticipant* participant = new_participant(61);
  /* The NULL checks have replaced the message, so it is planted anew for the two handle refusals
     that follow. */
  store_profile_error("kept");
  CHECK_INT(zorvane_type_info_add_field((ZorvaneTypeInfo*)participant, "a", 5, 0),
            ZorvaneBadParameter);
  ZorvaneTypeInfo* freed = new_struct("F", 0);
  zorvane_type_info_destroy(freed);
  /* The outer builder is live and the field name is good, so the refusal can only concern the
     nested handle. */
  CHECK_INT(zorvane_type_info_add_nested_field(info, "n", freed, 0), ZorvaneBadParameter);
  CHECK_TEXT(last_error(), "QoS profile not found: kept");
  /* Destroying NULL must do nothing; the call returns no code, so getting past it is the whole
     check. */
  zorvane_type_info_destroy(NULL);
  zorvane_type_info_destroy(info);
  CHECK_INT(zorvane_delete_participant(participant), ZorvaneOk);
}

/* Every field form, nested builders in several fields and a builder nested into itself. */
static void every_field_form_builds(void) {
  ZorvaneTypeInfo* inner = new_struct("m::Inner", 0);
  CHECK_INT(zorvane_type_info_add_field(inner, "x", 5, 0), ZorvaneOk);
  ZorvaneTypeInfo* middle = new_struct("m::Middle", 1);
  CHECK_INT(zorvane_type_info_add_nested_field(middle, "inner", inner, 0), ZorvaneOk);
  ZorvaneTypeInfo* color = NULL;
  CHECK_INT(zorvane_type_info_create_enum("Color", 32, &color), ZorvaneOk);
  CHECK_INT(zorvane_type_info_add_enum_literal(color, "RED", 0, 1), ZorvaneOk);
  /* The same name and value again, differing only in the last argument, is still accepted. */
  CHECK_INT(zorvane_type_info_add_enum_literal(color, "RED", 0, 0), ZorvaneOk);
  ZorvaneTypeInfo* bits = NULL;
  /* 70000 is more than 16 bits can hold, and creation must answer ok all the same. */
  CHECK_INT(zorvane_type_info_create_bitmask("Bits", 70000, &bits), ZorvaneOk);
  CHECK_INT(zorvane_type_info_add_bitmask_flag(bits, "b", 3), ZorvaneOk);

  ZorvaneTypeInfo* outer = new_struct("Outer", 2);
  CHECK_INT(zorvane_type_info_add_field(outer, "id", 5, 1), ZorvaneOk);
  /* Bounds 255, 256 and 300 lie on both sides of the limit between small and large identifiers.
     The flags 2 and 8 on "w" and "a" put non-key flags through the same path as the key flag on
     "id". */
  CHECK_INT(zorvane_type_info_add_string_field(outer, "s", 255, 0), ZorvaneOk);
  CHECK_INT(zorvane_type_info_add_wstring_field(outer, "w", 256, 2), ZorvaneOk);
  CHECK_INT(zorvane_type_info_add_sequence_field(outer, "q", 12, 300, 0), ZorvaneOk);
  /* Length 0 is accepted for an array field. */
  CHECK_INT(zorvane_type_info_add_array_field(outer, "a", 0, 0, 8), ZorvaneOk);
  /* No builder for "Elsewhere" exists in this test: a named field needs only the name of its type. */
  CHECK_INT(zorvane_type_info_add_named_type_field(outer, "n", "Elsewhere", 0), ZorvaneOk);
  CHECK_INT(zorvane_type_info_add_array_of_named_field(outer, "an", "Elsewhere", 4, 0), ZorvaneOk);
  /* The same nested builder serves as a plain field and as a sequence element, and brings "inner"
     along with it. */
  CHECK_INT(zorvane_type_info_add_nested_field(outer, "m1", middle, 0), ZorvaneOk);
  CHECK_INT(zorvane_type_info_add_sequence_of_nested_field(outer, "m2", middle, 0, 0), ZorvaneOk);
  CHECK_INT(zorvane_type_info_add_array_of_nested_field(outer, "c", color, 3, 0), ZorvaneOk);
  CHECK_INT(zorvane_type_info_add_nested_field(outer, "b", bits, 0), ZorvaneOk);
  /* Its own dependency list is read while it grows. */
  CHECK_INT(zorvane_type_info_add_nested_field(outer, "self", outer, 0), ZorvaneOk);
  CHECK_INT(zorvane_type_info_add_nested_field(outer, "self2", outer, 0), ZorvaneOk);
  /* Destroying what was nested leaves the outer builder whole. */
  zorvane_type_info_destroy(inner);
  zorvane_type_info_destroy(middle);
  zorvane_type_info_destroy(color);
  zorvane_type_info_destroy(bits);

  ZorvaneDomainParticipant* participant = new_participant(62);
  ZorvaneTopic* topic = NULL;
  /* Creation comes after the nested builders are gone, so it succeeds only if the outer one holds
     all it needs. The call takes a topic name but no type name; the name read back is the
     builder's. */
  CHECK_INT(zorvane_create_topic_with_type_info(participant, "Outer", outer, NULL, &topic),
            ZorvaneOk);
  char name[16];
  CHECK_INT(zorvane_topic_get_type_name(topic, name, sizeof name), ZorvaneOk);
  CHECK_TEXT(name, "Outer");
  CHECK_INT(zorvane_delete_topic(topic), ZorvaneOk);
  CHECK_INT(zorvane_create_topic_with_type_info(participant, "T", NULL, NULL, &topic),
            ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: type_info");
  CHECK_INT(zorvane_delete_participant(participant), ZorvaneOk);
  zorvane_type_info_destroy(outer);
}

/* The argument checks of descriptor topics come before anything is registered. */
static void descriptor_refusals(void) {
  ZorvaneDomainParticipant* participant = new_participant(63);
  /* The NULL inside the array is deliberate: a missing element is a bad parameter, while a missing
     array is a null pointer with a message. */
  const char* names[] = {"id", NULL};
  const uint32_t types[] = {1, 0};
  const uint32_t bad_types[] = {1, 10};
  const uint8_t keys[] = {1, 0};
  /* The same own-address marker as above, checked after the three refusals. */
  ZorvaneTopic* topic = (ZorvaneTopic*)&topic;
  store_profile_error("kept");
  CHECK_INT(zorvane_create_topic_with_field_descriptors(participant, "T", "D", -1, NULL, names,
                                                        types, keys, 2, &topic),
            ZorvaneBadParameter);
  /* With the name filled in, the code 10 is the only thing left for the next call to refuse; the
     call after it has good codes again and fails on extensibility 3. */
  names[1] = "name";
  CHECK_INT(zorvane_create_topic_with_field_descriptors(participant, "T", "D", -1, NULL, names,
                                                        bad_types, keys, 2, &topic),
            ZorvaneBadParameter);
  CHECK_INT(zorvane_create_topic_with_field_descriptors(participant, "T", "D", 3, NULL, names,
                                                        types, keys, 2, &topic),
            ZorvaneBadParameter);
  CHECK_TEXT(last_error(), "QoS profile not found: kept");
  CHECK(topic == (ZorvaneTopic*)&topic);
  /* A NULL array is refused here because the count is 2. With count 0, the last creation passes
     three NULL arrays and succeeds. */
  CHECK_INT(zorvane_create_topic_with_field_descriptors(participant, "T", "D", -1, NULL, NULL,
                                                        types, keys, 2, &topic),
            ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: field_names");
  CHECK_INT(zorvane_create_topic_with_field_descriptors(participant, "T", "D", -1, NULL, names,
                                                        types, NULL, 2, &topic),
            ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: field_is_key");
  /* Nothing was registered: the name is still free for a type support of any kind. */
  CHECK_INT(zorvane_create_topic_with_field_descriptors(participant, "T", "D", -1, NULL, NULL, NULL,
                                                        NULL, 0, &topic),
            ZorvaneOk);
  CHECK_INT(zorvane_delete_topic(topic), ZorvaneOk);
  CHECK_INT(zorvane_delete_participant(participant), ZorvaneOk);
}

/* A writer and a reader in two participants of topics made by `make`. */
typedef int32_t (*MakeTopic)(ZorvaneDomainParticipant* participant, ZorvaneTopic** out);

/* Index 0 is the writing side and index 1 the reading side. A NULL handle means not created, which
   pair_close relies on to release a half-open pair. */
typedef struct Pair {
  ZorvaneDomainParticipant* participants[2];
  ZorvaneTopic* topics[2];
  ZorvanePublisher* publisher;
  ZorvaneSubscriber* subscriber;
  ZorvaneDataWriter* writer;
  ZorvaneDataReader* reader;
} Pair;

/* Returns non-zero only when both endpoints exist and have matched. After a failure the handles
   made so far stay in the pair, so pair_close still has to be called. */
static int pair_open(Pair* pair, int32_t domain, MakeTopic make) {
  *pair = (Pair){0};
  for (int i = 0; i < 2; ++i) {
    pair->participants[i] = new_participant(domain);
    /* Leaving here is possible without cleanup because the QoS objects do not exist yet; the
       participants stay in the pair. */
    if (make(pair->participants[i], &pair->topics[i]) != ZorvaneOk) return 0;
  }
  /* Both sides are reliable: the instance check waits for acknowledgments and counts on each
     sample arriving. */
  ZorvaneDataWriterQos* writer_qos = reliable_writer_qos();
  ZorvaneDataReaderQos* reader_qos = reliable_reader_qos();
  CHECK_INT(zorvane_create_publisher(pair->participants[0], NULL, &pair->publisher), ZorvaneOk);
  CHECK_INT(zorvane_create_subscriber(pair->participants[1], NULL, &pair->subscriber), ZorvaneOk);
  CHECK_INT(zorvane_create_datareader(pair->subscriber, pair->topics[1], reader_qos, NULL, 0,
                                      &pair->reader),
            ZorvaneOk);
  CHECK_INT(zorvane_create_datawriter(pair->publisher, pair->topics[0], writer_qos, NULL, 0,
                                      &pair->writer),
            ZorvaneOk);
  /* The QoS objects belong to this function and are released once both endpoints have been created
     from them, before the matching result is known. */
  zorvane_datawriter_qos_destroy(writer_qos);
  zorvane_datareader_qos_destroy(reader_qos);
  /* The order of the operands keeps a NULL handle from reaching wait_matched. */
  return pair->reader && pair->writer && wait_matched(pair->writer, pair->reader, 1);
}

/* Every handle deleted in turn: deleting the entities by other means would leave the
 * handles. */
static void pair_close(Pair* pair) {
  /* Contained entities go before their containers: endpoints, then publisher and subscriber, then
     topics, then participants. DDS refuses to delete a topic still in use or a participant that
     still contains entities. */
  if (pair->writer) CHECK_INT(zorvane_delete_datawriter(pair->writer), ZorvaneOk);
  if (pair->reader) CHECK_INT(zorvane_delete_datareader(pair->reader), ZorvaneOk);
  if (pair->publisher) CHECK_INT(zorvane_delete_publisher(pair->publisher), ZorvaneOk);
  if (pair->subscriber) CHECK_INT(zorvane_delete_subscriber(pair->subscriber), ZorvaneOk);
  for (int i = 0; i < 2; ++i) {
    if (pair->topics[i]) CHECK_INT(zorvane_delete_topic(pair->topics[i]), ZorvaneOk);
    if (pair->participants[i]) {
      CHECK_INT(zorvane_delete_participant(pair->participants[i]), ZorvaneOk);
    }
  }
}

/* A final structure {int32 id; string name} in little-endian XCDR1. */
static size_t id_and_name(uint8_t* out, int32_t id, const char* name) {
  /* A CDR string's length counts its terminating zero, so "ab" gives 3. */
  const uint32_t length = (uint32_t)strlen(name) + 1;
  /* The encapsulation header: 00 01 selects little-endian plain CDR, and the two option bytes are
     zero. */
  memcpy(out, "\x00\x01\x00\x00", 4);
  memcpy(out + 4, &id, 4);
  memcpy(out + 8, &length, 4);
  memcpy(out + 12, name, length);
  /* For "ab" this is 12 + 3 = 15 bytes. Both integers already lie on 4-byte boundaries, so no
     padding is needed between the fields. The caller's buffer must hold 13 bytes more than the
     name's length. */
  return 12 + length;
}

/* The instance handles of the samples written with ids 1, 2, 1: the key decides them. */
static void check_instances_follow_the_key(Pair* pair) {
  /* The repeated 1 tests that equal keys share an instance, and the 2 that different keys do not.
     The name is "ab" each time, so it cannot account for a difference. */
  static const int32_t kIds[] = {1, 2, 1};
  uint8_t handles[3][16];
  for (int i = 0; i < 3; ++i) {
    uint8_t sample[64];
    const size_t length = id_and_name(sample, kIds[i], "ab");
    CHECK_INT(zorvane_datawriter_write_serialized(pair->writer, sample, length), ZorvaneOk);
    /* One sample is written, acknowledged and taken per round, so handles[i] surely belongs to
       kIds[i]. */
    CHECK_INT(zorvane_datawriter_wait_for_acknowledgments(pair->writer, 10000), ZorvaneOk);
    CHECK(wait_for_data(pair->reader));
    uint8_t buffer[64];
    size_t size = 0;
    CSampleInfo info;
    /* Taking removes the sample from the reader, so the next round finds only its own. */
    CHECK_INT(zorvane_datareader_take_serialized_w_info(pair->reader, buffer, sizeof buffer, &size,
                                                        &info),
              ZorvaneOk);
    /* The delivered sample may be longer than the 15 bytes written, but not shorter. */
    CHECK(size >= length);
    memcpy(handles[i], info.instance_handle, 16);
  }
  static const uint8_t kNil[16] = {0};
  /* A nil handle would mean that no instance was assigned. Samples 0 and 2 share id 1 and must
     agree; sample 1 has id 2 and must differ. */
  CHECK(memcmp(handles[0], kNil, 16) != 0);
  CHECK(memcmp(handles[0], handles[2], 16) == 0);
  CHECK(memcmp(handles[0], handles[1], 16) != 0);
}

/* The three arrays run in parallel, one entry per field. Extensibility 0 makes the structure
   final, which the plain layout written by id_and_name requires. */
static int32_t descriptor_topic(ZorvaneDomainParticipant* participant, ZorvaneTopic** out) {
  const char* names[] = {"id", "name"};
  const uint32_t types[] = {1, 0};
  /* Any non-zero byte is a key and nothing else: 2 makes no optional member. */
  const uint8_t keys[] = {2, 0};
  return zorvane_create_topic_with_field_descriptors(participant, "Described", "IdName", 0, NULL,
                                                     names, types, keys, 2, out);
}

/* Describes the same structure as descriptor_topic, but with the builder's code for int32, 5
   instead of 1, and a bounded string. The two tables of codes must not be mixed. */
static int32_t builder_topic(ZorvaneDomainParticipant* participant, ZorvaneTopic** out) {
  ZorvaneTypeInfo* info = new_struct("IdName", 0);
  CHECK_INT(zorvane_type_info_add_field(info, "id", 5, 1), ZorvaneOk);
  CHECK_INT(zorvane_type_info_add_string_field(info, "name", 64, 0), ZorvaneOk);
  const int32_t code = zorvane_create_topic_with_type_info(participant, "Built", info, NULL, out);
  /* The caller keeps ownership of the builder and destroys it whether or not the topic was
     created. The topic has to work without it from here on, and the code is saved first so that it
     can still be returned. */
  zorvane_type_info_destroy(info);
  return code;
}

static void keyed_descriptor_topic_keys_its_samples(void) {
  Pair pair;
  CHECK(pair_open(&pair, 64, descriptor_topic));
  check_instances_follow_the_key(&pair);
  pair_close(&pair);
}

/* Here the key comes from the builder's field flag instead of a descriptor's key byte; the
   instance check is the same. */
static void keyed_builder_topic_keys_its_samples(void) {
  Pair pair;
  CHECK(pair_open(&pair, 65, builder_topic));
  check_instances_follow_the_key(&pair);
  pair_close(&pair);
}

/* A second topic of a type name registered by name only keeps the first type support. */
static void a_registered_name_keeps_its_type_support(void) {
  ZorvaneDomainParticipant* participant = new_participant(66);
  ZorvaneTopic* plain = NULL;
  ZorvaneTopic* described = NULL;
  /* The two topics differ in name, "Plain" and "Described", but share the type name "IdName". The
     second creation must therefore succeed although that name is already taken by a type support
     without a description. */
  CHECK_INT(zorvane_create_topic(participant, "Plain", "IdName", 0, NULL, &plain), ZorvaneOk);
  CHECK_INT(descriptor_topic(participant, &described), ZorvaneOk);
  CHECK_INT(zorvane_delete_topic(described), ZorvaneOk);
  CHECK_INT(zorvane_delete_topic(plain), ZorvaneOk);
  CHECK_INT(zorvane_delete_participant(participant), ZorvaneOk);
}

/* A case runs only if it is listed in this table, so a new test function needs an entry here. */
int main(void) {
  static const TestCase kCases[] = {
      {"builder_refusals", builder_refusals},
      {"every_field_form_builds", every_field_form_builds},
      {"descriptor_refusals", descriptor_refusals},
      {"keyed_descriptor_topic_keys_its_samples", keyed_descriptor_topic_keys_its_samples},
      {"keyed_builder_topic_keys_its_samples", keyed_builder_topic_keys_its_samples},
      {"a_registered_name_keeps_its_type_support", a_registered_name_keeps_its_type_support},
  };
  return RUN_CASES(kCases);
}
