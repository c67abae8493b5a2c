/* Type objects of builders, topics of type objects, and serialized samples read as dynamic data
 * or field by field, through the C API. */
#define _POSIX_C_SOURCE 200809L

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "check.h"
#include "roads.h"
#include "zorvane/zorvane.h"

/* Describes structures with the type builder or in XML, turns them into type objects, and reads
   serialized bytes against those by two roads: a whole decode into dynamic data, which needs a
   participant, and a single field by path, which does not. The helpers return new handles that the
   calling case destroys. Cases make their own participants and share no handles, but the
   last-error text outlives a call, so a case that checks it is kept stores a known text first.
   This XML and sample_builder(64) describe one structure and have to change together. */
static const char kSampleXml[] =
    "<types><struct name=\"Sample\" extensibility=\"appendable\">"
    "<member name=\"id\" type=\"int32\" key=\"true\"/>"
    "<member name=\"name\" type=\"string\" stringMaxLength=\"64\"/>"
    "<member name=\"data\" type=\"float64\" sequenceMaxLength=\"-1\"/>"
    "</struct></types>";

/* Makes an empty structure builder that the caller destroys. The callers pass extensibility 1 for
   an appendable structure and 0 for a final one. */
static ZorvaneTypeInfo* new_struct(const char* name, int32_t extensibility) {
  ZorvaneTypeInfo* info = NULL;
  CHECK_INT(zorvane_type_info_create(name, extensibility, &info), ZorvaneOk);
  return info;
}

/* {id: int32 key, name: string bound name_bound, data: sequence of float64}, appendable. */
static ZorvaneTypeInfo* sample_builder(uint32_t name_bound) {
  ZorvaneTypeInfo* info = new_struct("Sample", 1);
  /* The order of the three adds gives the member ids 0, 1 and 2 that the first case checks, and it
     has to follow the member order in kSampleXml. The trailing 1 marks id as the key. */
  CHECK_INT(zorvane_type_info_add_field(info, "id", 5, 1), ZorvaneOk);
  CHECK_INT(zorvane_type_info_add_string_field(info, "name", name_bound, 0), ZorvaneOk);
  CHECK_INT(zorvane_type_info_add_sequence_field(info, "data", 12, 0, 0), ZorvaneOk);
  return info;
}

/* Only reads the builder: the object is a separate handle, so the caller destroys both, in either
   order. */
static ZorvaneTypeObject* type_object_of(const ZorvaneTypeInfo* info) {
  ZorvaneTypeObject* object = NULL;
  CHECK_INT(zorvane_type_info_to_type_object(info, &object), ZorvaneOk);
  return object;
}

/* Final {count: int16, items: sequence of Item {id: int32} (or, flat, of int32), label: string,
 * b: uint8}: the same bytes either way. */
static ZorvaneTypeObject* message_type_object(int nested) {
  ZorvaneTypeInfo* item = new_struct("Item", 0);
  CHECK_INT(zorvane_type_info_add_field(item, "id", 5, 0), ZorvaneOk);
  ZorvaneTypeInfo* message = new_struct("Message", 0);
  CHECK_INT(zorvane_type_info_add_field(message, "count", 4, 0), ZorvaneOk);
  /* Item is final and holds a single int32, so XCDR1 puts no header around an element: two items
     take 8 bytes whether they are structures or plain integers. The forms differ in their paths,
     "items[1].id" against "items[1]", and in whether a second type has to be resolved. */
  if (nested) {
    CHECK_INT(zorvane_type_info_add_sequence_of_nested_field(message, "items", item, 0, 0),
              ZorvaneOk);
  } else {
    CHECK_INT(zorvane_type_info_add_sequence_field(message, "items", 5, 0, 0), ZorvaneOk);
  }
  CHECK_INT(zorvane_type_info_add_string_field(message, "label", 0, 0), ZorvaneOk);
  CHECK_INT(zorvane_type_info_add_field(message, "b", 7, 0), ZorvaneOk);
  ZorvaneTypeObject* object = type_object_of(message);
  /* The object is complete by now and carries what it needs of Item, so both builders can go
     before it is used. */
  zorvane_type_info_destroy(item);
  zorvane_type_info_destroy(message);
  return object;
}

/* A Message in little-endian XCDR1: count 7, items ids 10 and 20, label "abc", b 0xAB. */
static const uint8_t kMessage[] = {0x00, 0x01, 0x00, 0x00, 7, 0, 0, 0, 2, 0,   0,   0,   10, 0,   0,
                                   0,    20,   0,    0,    0, 4, 0, 0, 0, 'a', 'b', 'c', 0,  0xAB};

/* A builder's structure reports its members as built, and its type object is the one of the
 * same structure loaded from XML: a builder structure nested by it resolves, in a participant
 * whose registry holds only the XML form, to that form (a different bound does not). */
static void builder_type_object_is_the_xml_form(void) {
  ZorvaneTypeInfo* sample = sample_builder(64);
  ZorvaneTypeObject* built = type_object_of(sample);
  int32_t count = 0, extensibility = -1;
  CHECK_INT(zorvane_type_object_member_count(built, &count), ZorvaneOk);
  CHECK_INT(count, 3);
  CHECK_INT(zorvane_type_object_extensibility(built, &extensibility), ZorvaneOk);
  CHECK_INT(extensibility, 1);
  /* The codes are those of the members themselves: name reports 13, and data reports 17 for the
     sequence, not the 12 of its elements. */
  static const uint32_t kCodes[] = {5, 13, 17};
  /* id was added with flags 1 and reports 5, so the type object sets the bit of value 4 for the
     key as well; the other two members stay at 0. */
  static const uint32_t kFlags[] = {5, 0, 0};
  for (uint32_t i = 0; i < 3; ++i) {
    ZorvaneTypeObjectMemberInfo info;
    CHECK_INT(zorvane_type_object_member_info(built, i, &info), ZorvaneOk);
    CHECK_INT(info.member_id, i);
    CHECK_INT(info.type_code, kCodes[i]);
    CHECK_INT(info.flags, kFlags[i]);
  }
  zorvane_type_object_destroy(built);

  ZorvaneXmlTypeRegistry* registry = NULL;
  CHECK_INT(zorvane_xml_type_registry_create(&registry), ZorvaneOk);
  CHECK_INT(zorvane_xml_type_registry_load_str(registry, kSampleXml), ZorvaneOk);
  ZorvaneTypeObject* xml = NULL;
  CHECK_INT(zorvane_xml_type_registry_get_type_object(registry, "Sample", &xml), ZorvaneOk);
  /* The type object taken from the registry stays usable without it; the topic below is made from
     it. */
  zorvane_xml_type_registry_destroy(registry);

  /* The writer puts the XML form into its participant's type registry. */
  ZorvaneDomainParticipant* participant = new_participant(71);
  ZorvaneTopic* topic = NULL;
  ZorvanePublisher* publisher = NULL;
  ZorvaneDataWriter* writer = NULL;
  CHECK_INT(
      zorvane_create_topic_with_type_object(participant, "Samples", "Sample", xml, NULL, &topic),
      ZorvaneOk);
  CHECK_INT(zorvane_create_publisher(participant, NULL, &publisher), ZorvaneOk);
  /* No sample goes through this writer. It is here for what its creation does to the participant,
     so it has to come before the decoding loop. */
  CHECK_INT(zorvane_create_datawriter(publisher, topic, NULL, NULL, 0, &writer), ZorvaneOk);

  /* Holder {s: Sample} in XCDR1: the sample id 9, name "", no data. */
  static const uint8_t kHolder[] = {0, 1, 0, 0, 9, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  /* Both rounds decode the same bytes, and the empty name fits either bound. The bound in the
     nested type is therefore the only difference, and it alone decides whether Holder's reference
     to Sample resolves. */
  for (int variant = 0; variant < 2; ++variant) {
    check_row(variant == 0 ? "bound 64" : "bound 65");
    ZorvaneTypeInfo* nested = variant == 0 ? sample : sample_builder(65);
    ZorvaneTypeInfo* holder = new_struct("Holder", 0);
    CHECK_INT(zorvane_type_info_add_nested_field(holder, "s", nested, 0), ZorvaneOk);
    ZorvaneTypeObject* holder_object = type_object_of(holder);
    ZorvaneDynamicData* data = NULL;
    /* After the 4-byte header come 9 as the id, a string length of 1 that counts just the NUL, the
       NUL with 3 bytes of padding, and an element count of 0, 20 bytes in all. */
    const int32_t code = zorvane_dynamic_data_from_sample(participant, kHolder, sizeof kHolder,
                                                          holder_object, &data);
    if (variant == 0) {
      CHECK_INT(code, ZorvaneOk);
      int32_t id = 0;
      /* The dot steps into the nested structure, so this read succeeds only if Sample itself was
         resolved and decoded. */
      CHECK_INT(zorvane_dynamic_data_get_i32(data, "s.id", &id), ZorvaneOk);
      CHECK_INT(id, 9);
    } else {
      /* Nothing in the registry answers the other identifier: no sample of it decodes. */
      CHECK_INT(code, ZorvaneUndecodableSample);
      CHECK(data == NULL);
      /* In this round nested is a builder made inside the loop. In the first round it is sample
         itself, which is destroyed once at the end of the function. */
      zorvane_type_info_destroy(nested);
    }
    /* data is still null here in the second round, so this call also depends on destroy accepting
       null. */
    zorvane_dynamic_data_destroy(data);
    zorvane_type_object_destroy(holder_object);
    zorvane_type_info_destroy(holder);
  }
  check_row(NULL);
  /* Deletion runs against the order of creation: the writer before its publisher, then the topic,
     and the participant last. */
  CHECK_INT(zorvane_delete_datawriter(writer), ZorvaneOk);
  CHECK_INT(zorvane_delete_publisher(publisher), ZorvaneOk);
  CHECK_INT(zorvane_delete_topic(topic), ZorvaneOk);
  CHECK_INT(zorvane_delete_participant(participant), ZorvaneOk);
  zorvane_type_object_destroy(xml);
  zorvane_type_info_destroy(sample);
}

/* Topics of type objects: checks in argument order, then texts, then the kind of object. */
static void topic_of_type_object_refusals(void) {
  ZorvaneDomainParticipant* participant = new_participant(72);
  ZorvaneTypeInfo* color = NULL;
  CHECK_INT(zorvane_type_info_create_enum("Color", 32, &color), ZorvaneOk);
  CHECK_INT(zorvane_type_info_add_enum_literal(color, "RED", 0, 1), ZorvaneOk);
  ZorvaneTypeObject* enumeration = type_object_of(color);
  ZorvaneTypeInfo* sample = sample_builder(64);
  ZorvaneTypeObject* structure = type_object_of(sample);
  /* The variable's own address marks it as untouched. It is compared further down and must not be
     used as a topic before a creation has succeeded. */
  ZorvaneTopic* topic = (ZorvaneTopic*)&topic;

  /* Leaves the text "QoS profile not found: kept" as the last error, so that a refusal which wrote
     its own text would show. */
  store_profile_error("kept");
  CHECK_INT(
      zorvane_create_topic_with_type_object(participant, "T", "Color", enumeration, NULL, &topic),
      ZorvaneWrongTypeObjectKind);
  /* The byte 0xFF cannot occur in UTF-8, so the type name is refused as text although the
     structure is a good one. */
  CHECK_INT(
      zorvane_create_topic_with_type_object(participant, "T", "\xff", structure, NULL, &topic),
      ZorvaneBadParameter);
  /* A participant handle passed as a type object: the call has to notice the wrong sort of handle
     and report it by code. */
  CHECK_INT(zorvane_create_topic_with_type_object(
                participant, "T", "S", (const ZorvaneTypeObject*)participant, NULL, &topic),
            ZorvaneBadParameter);
  /* None of the three refusals above stores a text or writes to the output. The null pointer
     refusals below do replace the text, with the name of the argument. */
  CHECK_TEXT(last_error(), "QoS profile not found: kept");
  CHECK(topic == (ZorvaneTopic*)&topic);
  /* Type name, type object and output are all null, and the one named is the first in argument
     order. */
  CHECK_INT(zorvane_create_topic_with_type_object(participant, "T", NULL, NULL, NULL, NULL),
            ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: type_name");
  /* With the arguments before it in order, the check gets as far as the output. */
  CHECK_INT(zorvane_create_topic_with_type_object(participant, "T", "S", structure, NULL, NULL),
            ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: out");
  CHECK_INT(zorvane_type_info_to_type_object(sample, NULL), ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: out");

  /* The handle is the caller's: destroyed after the creation, the topic stays. */
  CHECK_INT(zorvane_create_topic_with_type_object(participant, "T", "S", structure, NULL, &topic),
            ZorvaneOk);
  zorvane_type_object_destroy(structure);
  char name[8];
  CHECK_INT(zorvane_topic_get_type_name(topic, name, sizeof name), ZorvaneOk);
  CHECK_TEXT(name, "S");
  CHECK_INT(zorvane_delete_topic(topic), ZorvaneOk);
  CHECK_INT(zorvane_delete_participant(participant), ZorvaneOk);
  zorvane_type_object_destroy(enumeration);
  zorvane_type_info_destroy(color);
  zorvane_type_info_destroy(sample);
}

/* Fields of one sample by path, each call on its own, through the nested type the handle's
 * dependencies carry. */
static void sample_fields_by_path(void) {
  ZorvaneTypeObject* message = message_type_object(1);
  const uint8_t* m = kMessage;
  const size_t n = sizeof kMessage;
  int64_t i64 = 0;
  int32_t i32 = 0;
  uint16_t u16 = 0;
  uint8_t u8 = 0, byte = 0;
  int8_t i8 = 0;
  /* count is an int16, and the 64-bit getter widens it. The unsigned getter below refuses the same
     member although 7 would fit, so the kind of the member decides and not its value. */
  CHECK_INT(zorvane_dynamic_sample_get_i64(m, n, message, "count", &i64), ZorvaneOk);
  CHECK_INT(i64, 7);
  CHECK_INT(zorvane_dynamic_sample_get_u16(m, n, message, "count", &u16), ZorvaneWrongValueKind);
  CHECK_INT(zorvane_dynamic_sample_get_i32(m, n, message, "items[1].id", &i32), ZorvaneOk);
  CHECK_INT(i32, 20);
  CHECK_INT(zorvane_dynamic_sample_get_i64(m, n, message, "items[1].id", &i64), ZorvaneOk);
  CHECK_INT(i64, 20);
  /* An index past the two items gives the same NotFound as a member name the type does not have. */
  CHECK_INT(zorvane_dynamic_sample_get_i32(m, n, message, "items[9].id", &i32), ZorvaneNotFound);
  CHECK_INT(zorvane_dynamic_sample_get_i32(m, n, message, "nothing", &i32), ZorvaneNotFound);
  /* A uint8 member answers both the u8 and the byte getter, while the signed i8 getter refuses it. */
  CHECK_INT(zorvane_dynamic_sample_get_u8(m, n, message, "b", &u8), ZorvaneOk);
  CHECK_INT(zorvane_dynamic_sample_get_byte(m, n, message, "b", &byte), ZorvaneOk);
  CHECK_INT(u8, 0xAB);
  CHECK_INT(byte, 0xAB);
  CHECK_INT(zorvane_dynamic_sample_get_i8(m, n, message, "b", &i8), ZorvaneWrongValueKind);

  char text[8];
  size_t length = 0;
  CHECK_INT(zorvane_dynamic_sample_get_string(m, n, message, "label", text, sizeof text, &length),
            ZorvaneOk);
  CHECK_TEXT(text, "abc");
  /* Reset so that the 3 checked below has to come from the failing call and not from the read
     before it. */
  length = 0;
  /* "abc" needs 4 bytes with its NUL, so a buffer of 3 is too small. The reported length leaves
     the NUL out: a caller who wants to retry has to allocate length + 1. */
  CHECK_INT(zorvane_dynamic_sample_get_string(m, n, message, "label", text, 3, &length),
            ZorvaneBufferTooSmall);
  CHECK_INT(length, 3);

  store_profile_error("kept");
  /* A path that is not UTF-8 is refused by code alone and keeps the stored text, unlike the null
     arguments after it. */
  CHECK_INT(zorvane_dynamic_sample_get_i32(m, n, message, "\xff", &i32), ZorvaneBadParameter);
  CHECK_TEXT(last_error(), "QoS profile not found: kept");
  CHECK_INT(zorvane_dynamic_sample_get_i32(NULL, n, message, "count", &i32), ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: bytes");
  /* Path and output are both null; the path comes first in the argument list and is the one named. */
  CHECK_INT(zorvane_dynamic_sample_get_i32(m, n, message, NULL, NULL), ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: field_name");
  /* A null buffer is reported as a null pointer even with size 0, not as a buffer that is too
     small. */
  CHECK_INT(zorvane_dynamic_sample_get_string(m, n, message, "label", NULL, 0, &length),
            ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: out_buf");

  /* Decoded once, read by the dynamic data getters. The participant's registry resolves what
   * the type refers to, not the handle's dependencies: the nested form does not decode there. */
  ZorvaneDomainParticipant* participant = new_participant(73);
  /* The flat form refers to no other type, so a participant whose registry knows nothing of Item
     can decode the same bytes. */
  ZorvaneTypeObject* flat = message_type_object(0);
  ZorvaneDynamicData* data = NULL;
  CHECK_INT(zorvane_dynamic_data_from_sample(participant, m, n, message, &data),
            ZorvaneUndecodableSample);
  CHECK_INT(zorvane_dynamic_data_from_sample(participant, m, n, flat, &data), ZorvaneOk);
  size_t items = 0;
  CHECK_INT(zorvane_dynamic_data_get_len(data, "items", &items), ZorvaneOk);
  CHECK_INT(items, 2);
  /* The elements are plain integers in the flat form, so the path ends at the index, without
     ".id". */
  CHECK_INT(zorvane_dynamic_data_get_i32(data, "items[0]", &i32), ZorvaneOk);
  CHECK_INT(i32, 10);
  zorvane_dynamic_data_destroy(data);
  CHECK_INT(zorvane_dynamic_data_from_sample(participant, m, n, flat, NULL), ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: out");
  CHECK_INT(zorvane_delete_participant(participant), ZorvaneOk);
  zorvane_type_object_destroy(flat);
  zorvane_type_object_destroy(message);
}

/* Bytes that are no sample of the type give 204 from both roads, the output untouched and the
 * last error kept; a count of 2^32 - 1 elements is refused without making room for them. */
static void undecodable_samples(void) {
  uint8_t huge[sizeof kMessage];
  memcpy(huge, kMessage, sizeof huge);
  /* Offset 8 follows the 4-byte header, the int16 count and 2 bytes of padding, so these 4 bytes
     are the element count of items, 2 in the intact sample. Set to 0xFF they read as 2^32 - 1,
     with 21 bytes left to hold the items. */
  memset(huge + 8, 0xFF, 4);
  /* 20 bytes end right after the second item, just where the length of label would start. */
  uint8_t id4[sizeof kMessage], id5[sizeof kMessage], cut[20];
  memcpy(id4, kMessage, sizeof id4);
  /* The first two bytes of the header name the encoding. Here and in id5 the identifier alone
     changes, from 1 to 4 or 5, and the payload stays as it was. */
  id4[1] = 4;
  memcpy(id5, kMessage, sizeof id5);
  id5[1] = 5;
  memcpy(cut, kMessage, sizeof cut);
  /* Row i goes with bytes[i] below, so a new row needs its entry there at the same place. */
  static const struct {
    const char* name;
    size_t length;
  } kRows[] = {{"two bytes", 2},
               {"id 4", sizeof id4},
               {"id 5", sizeof id5},
               {"2^32 - 1 items", sizeof huge},
               {"cut short", sizeof cut}};
  /* Kept outside the static table because the addresses of local arrays are not constants, which a
     static initializer in C requires. The first row reuses the intact message and passes a length
     of 2, less than its header. */
  const uint8_t* bytes[] = {kMessage, id4, id5, huge, cut};

  ZorvaneTypeObject* message = message_type_object(0);
  ZorvaneDomainParticipant* participant = new_participant(74);
  /* The intact sample decodes on both roads. */
  int64_t count = 0;
  ZorvaneDynamicData* whole = NULL;
  CHECK_INT(zorvane_dynamic_sample_get_i64(kMessage, sizeof kMessage, message, "count", &count),
            ZorvaneOk);
  CHECK_INT(zorvane_dynamic_data_from_sample(participant, kMessage, sizeof kMessage, message,
                                             &whole),
            ZorvaneOk);
  zorvane_dynamic_data_destroy(whole);
  /* Stored once, after the two good decodes, and compared in each round of the loop, so the text
     has to survive all the refusals. */
  store_profile_error("kept");
  for (size_t i = 0; i < sizeof kRows / sizeof kRows[0]; ++i) {
    check_row(kRows[i].name);
    int64_t value = 42;
    /* Apart from the two-byte row, the count at offset 4 is undamaged and still reads 7. The
       refusal therefore shows that damage behind the wanted field, or in the header, is enough to
       fail the read. */
    CHECK_INT(zorvane_dynamic_sample_get_i64(bytes[i], kRows[i].length, message, "count", &value),
              ZorvaneUndecodableSample);
    /* 42 is not the count in the sample, so a value written in spite of the refusal would be
       noticed. */
    CHECK_INT(value, 42);
    /* The variable's own address again stands for an untouched output; it is overwritten or
       compared, not followed. */
    ZorvaneDynamicData* data = (ZorvaneDynamicData*)&data;
    CHECK_INT(
        zorvane_dynamic_data_from_sample(participant, bytes[i], kRows[i].length, message, &data),
        ZorvaneUndecodableSample);
    CHECK(data == (ZorvaneDynamicData*)&data);
    CHECK_TEXT(last_error(), "QoS profile not found: kept");
  }
  check_row(NULL);
  CHECK_INT(zorvane_delete_participant(participant), ZorvaneOk);
  zorvane_type_object_destroy(message);
}

/* Bundles the three endpoints so that wait_until can hand them to ends_matched through its single
   void pointer. It borrows the handles; the case that fills it destroys them. */
typedef struct Ends {
  ZorvaneDynamicWriter* writer;
  ZorvaneDynamicReader* reader;
  ZorvaneDataReader* bytes_reader;
} Ends;

/* The writer has to count 2, the dynamic reader and the reader of bytes, and each reader has to
   count its one writer. The two integers start at 0, which cannot satisfy the comparison, so their
   return codes are not looked at. status has no starting value and is read only after its call
   succeeded. */
static int ends_matched(void* arg) {
  const Ends* ends = arg;
  int32_t written = 0, read = 0;
  ZorvaneSubscriptionMatchedStatus status;
  zorvane_dynamic_writer_publication_matched_count(ends->writer, &written);
  zorvane_dynamic_reader_subscription_matched_count(ends->reader, &read);
  if (zorvane_datareader_get_subscription_matched_status(ends->bytes_reader, &status) !=
      ZorvaneOk) {
    return 0;
  }
  return written == 2 && read == 1 && status.current_count == 1;
}

/* A dynamic writer and reader of the XML registry's type, and a reader of bytes of a topic of
 * the registry's type object: the dynamic reader takes back what was set, and a field of the
 * bytes reads straight out of them. */
static void xml_type_through_dynamic_entities(void) {
  ZorvaneXmlTypeRegistry* registry = NULL;
  CHECK_INT(zorvane_xml_type_registry_create(&registry), ZorvaneOk);
  CHECK_INT(zorvane_xml_type_registry_load_str(registry, kSampleXml), ZorvaneOk);
  ZorvaneDynamicTypeSupport* support = NULL;
  ZorvaneTypeObject* object = NULL;
  CHECK_INT(zorvane_xml_type_registry_get_type_support(registry, "Sample", &support), ZorvaneOk);
  CHECK_INT(zorvane_xml_type_registry_get_type_object(registry, "Sample", &object), ZorvaneOk);
  /* The type support and the type object both go on without the registry they came from. */
  zorvane_xml_type_registry_destroy(registry);

  /* Participant 0 writes, 1 has the dynamic reader and 2 the reader of bytes. */
  ZorvaneDomainParticipant* participants[3];
  ZorvaneTopic* topics[3];
  for (int i = 0; i < 3; ++i) participants[i] = new_participant(75);
  CHECK_INT(zorvane_create_topic_dynamic(participants[0], "Dyn", support, NULL, &topics[0]),
            ZorvaneOk);
  CHECK_INT(zorvane_create_topic_dynamic(participants[1], "Dyn", support, NULL, &topics[1]),
            ZorvaneOk);
  /* The topic name and the type name have to agree with the dynamic topics for the writer to match
     this reader as well. */
  CHECK_INT(zorvane_create_topic_with_type_object(participants[2], "Dyn", "Sample", object, NULL,
                                                  &topics[2]),
            ZorvaneOk);
  ZorvanePublisher* publisher = NULL;
  ZorvaneSubscriber* subscribers[2] = {NULL, NULL};
  CHECK_INT(zorvane_create_publisher(participants[0], NULL, &publisher), ZorvaneOk);
  CHECK_INT(zorvane_create_subscriber(participants[1], NULL, &subscribers[0]), ZorvaneOk);
  CHECK_INT(zorvane_create_subscriber(participants[2], NULL, &subscribers[1]), ZorvaneOk);
  ZorvaneDataWriterQos* writer_qos = reliable_writer_qos();
  ZorvaneDataReaderQos* reader_qos = reliable_reader_qos();
  Ends ends = {NULL, NULL, NULL};
  CHECK_INT(zorvane_create_datareader_dynamic(subscribers[0], topics[1], support, reader_qos,
                                              &ends.reader),
            ZorvaneOk);
  CHECK_INT(
      zorvane_create_datareader(subscribers[1], topics[2], reader_qos, NULL, 0, &ends.bytes_reader),
      ZorvaneOk);
  CHECK_INT(
      zorvane_create_datawriter_dynamic(publisher, topics[0], support, writer_qos, &ends.writer),
      ZorvaneOk);
  zorvane_datawriter_qos_destroy(writer_qos);
  zorvane_datareader_qos_destroy(reader_qos);
  /* The pointer tests come first, so the wait does not start with an endpoint that failed to be
     created. */
  CHECK(ends.writer && ends.reader && ends.bytes_reader && wait_until(ends_matched, &ends, 10000));

  ZorvaneDynamicData* data = NULL;
  CHECK_INT(zorvane_dynamic_data_create(support, &data), ZorvaneOk);
  /* The handle is the caller's: the entities keep the type. */
  zorvane_dynamic_type_support_destroy(support);
  CHECK_INT(zorvane_dynamic_data_set_i32(data, "id", 5), ZorvaneOk);
  CHECK_INT(zorvane_dynamic_data_set_string(data, "name", "five"), ZorvaneOk);
  ZorvaneDynamicValue* list = NULL;
  CHECK_INT(zorvane_dynamic_value_sequence(&list), ZorvaneOk);
  /* Gives 0, 0.5 and 1, which a double holds exactly, so the comparisons with == further down are
     sound. */
  for (int i = 0; i < 3; ++i) {
    ZorvaneDynamicValue* element = NULL;
    CHECK_INT(zorvane_dynamic_value_f64(0.5 * i, &element), ZorvaneOk);
    CHECK_INT(zorvane_dynamic_value_push(list, element), ZorvaneOk);
  }
  CHECK_INT(zorvane_dynamic_data_set_value(data, "data", list), ZorvaneOk);
  CHECK_INT(zorvane_dynamic_writer_write(ends.writer, data), ZorvaneOk);
  zorvane_dynamic_data_destroy(data);

  ZorvaneDynamicData* taken = NULL;
  CSampleInfo info;
  /* Up to 10000 tries with a 1 ms sleep after a failed one, so the sample has at least ten seconds
     to arrive. */
  for (int i = 0; i < 10000 && taken == NULL; ++i) {
    if (zorvane_dynamic_reader_take(ends.reader, &taken, &info) != ZorvaneOk) {
      const struct timespec tick = {0, 1000000};
      nanosleep(&tick, NULL);
    }
  }
  CHECK(taken != NULL);
  int32_t id = 0;
  char name[16];
  size_t length = 0;
  size_t count = 0;
  double second = 0;
  CHECK_INT(zorvane_dynamic_data_get_i32(taken, "id", &id), ZorvaneOk);
  CHECK_INT(id, 5);
  CHECK_INT(zorvane_dynamic_data_get_string(taken, "name", name, sizeof name, &length), ZorvaneOk);
  CHECK_TEXT(name, "five");
  CHECK_INT(zorvane_dynamic_data_get_len(taken, "data", &count), ZorvaneOk);
  CHECK_INT(count, 3);
  CHECK_INT(zorvane_dynamic_data_get_f64(taken, "data[1]", &second), ZorvaneOk);
  CHECK(second == 0.5);
  zorvane_dynamic_data_destroy(taken);

  CHECK(wait_for_data(ends.bytes_reader));
  /* The sample is far smaller than this: 24 bytes of doubles, 5 for "five" with its NUL, and a few
     small fields. */
  uint8_t bytes[256];
  size_t size = 0;
  uint8_t valid = 0;
  CHECK_INT(
      zorvane_datareader_take_serialized(ends.bytes_reader, bytes, sizeof bytes, &size, &valid),
      ZorvaneOk);
  /* Confirms that the take delivered a sample with data, so the bytes can be read by field below. */
  CHECK_INT(valid, 1);
  int64_t read_id = 0;
  double last = 0;
  /* Only the bytes, their size and the type object are needed here: no participant or reader takes
     part. The int32 id is read through the 64-bit getter, which widens it. */
  CHECK_INT(zorvane_dynamic_sample_get_i64(bytes, size, object, "id", &read_id), ZorvaneOk);
  CHECK_INT(read_id, 5);
  CHECK_INT(zorvane_dynamic_sample_get_f64(bytes, size, object, "data[2]", &last), ZorvaneOk);
  CHECK(last == 1.0);

  /* The handles go; the entities stay in their groups until these are emptied. */
  zorvane_dynamic_writer_destroy(ends.writer);
  zorvane_dynamic_reader_destroy(ends.reader);
  /* This reader is deleted by its own handle, so subscribers[1] is already empty. The dynamic
     writer and reader remain in publisher and subscribers[0], which is why just those two are
     emptied before deletion. */
  CHECK_INT(zorvane_delete_datareader(ends.bytes_reader), ZorvaneOk);
  CHECK_INT(zorvane_publisher_delete_contained_entities(publisher), ZorvaneOk);
  CHECK_INT(zorvane_subscriber_delete_contained_entities(subscribers[0]), ZorvaneOk);
  CHECK_INT(zorvane_delete_publisher(publisher), ZorvaneOk);
  for (int i = 0; i < 2; ++i) CHECK_INT(zorvane_delete_subscriber(subscribers[i]), ZorvaneOk);
  for (int i = 0; i < 3; ++i) {
    CHECK_INT(zorvane_delete_topic(topics[i]), ZorvaneOk);
    CHECK_INT(zorvane_delete_participant(participants[i]), ZorvaneOk);
  }
  zorvane_type_object_destroy(object);
}

int main(void) {
  /* A case runs only if it is listed here. The cases depend on nothing from one another, so their
     order is free. */
  static const TestCase kCases[] = {
      {"builder_type_object_is_the_xml_form", builder_type_object_is_the_xml_form},
      {"topic_of_type_object_refusals", topic_of_type_object_refusals},
      {"sample_fields_by_path", sample_fields_by_path},
      {"undecodable_samples", undecodable_samples},
      {"xml_type_through_dynamic_entities", xml_type_through_dynamic_entities},
  };
  return RUN_CASES(kCases);
}
