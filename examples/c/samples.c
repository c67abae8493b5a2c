/* The two ways the example's samples of interop::Msg travel. Without -x they are bytes
 * serialized here (little-endian XCDR1) on a topic described field by field, id its key, as the
 * C++ example's keyed topic is; with -x they are dynamic data of the type an XML file defines,
 * which the library serializes. Both meet the C++ example and each other on the wire. */
#include <stdio.h>
#include <string.h>

#include "example.h"

#define MAX_SAMPLE 512

static const char kTypeName[] = "interop::Msg";

static void put_u32(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = (uint8_t)(value >> (8 * i));
}

static uint32_t get_u32(const uint8_t* in, int little) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= (uint32_t)in[little ? i : 3 - i] << (8 * i);
  return value;
}

/* The sample of (id, message): header, id, then the string's length with its NUL and its
 * bytes. Its size, or 0 when it does not fit. */
static size_t serialize_msg(int32_t id, const char* message, uint8_t* out, size_t capacity) {
  const size_t text = strlen(message) + 1;
  const size_t size = 4 + 4 + 4 + text;
  if (size > capacity) return 0;
  const uint8_t header[4] = {0x00, 0x01, 0x00, 0x00};
  memcpy(out, header, 4);
  put_u32(out + 4, (uint32_t)id);
  put_u32(out + 8, (uint32_t)text);
  memcpy(out + 12, message, text);
  return size;
}

/* Reads (id, message) back from XCDR1 or XCDR2 bytes of either byte order; the final structure
 * has no header of its own in either. 0 for bytes that are not such a sample. */
static int deserialize_msg(const uint8_t* in, size_t size, int32_t* id, char* message,
                           size_t capacity) {
  if (size < 12) return 0;
  const int little = in[1] & 1;
  *id = (int32_t)get_u32(in + 4, little);
  const uint32_t text = get_u32(in + 8, little);
  if (text == 0 || text > size - 12 || text > capacity || in[12 + text - 1] != 0) return 0;
  memcpy(message, in + 12, text);
  return 1;
}

/* The XML file's interop::Msg as a type support; the registry is not needed past it. */
static int32_t xml_type_support(const char* path, ZorvaneDynamicTypeSupport** out) {
  ZorvaneXmlTypeRegistry* registry = NULL;
  int32_t code = zorvane_xml_type_registry_from_file(path, &registry);
  if (code != ZorvaneOk) return code;
  code = zorvane_xml_type_registry_get_type_support(registry, kTypeName, out);
  zorvane_xml_type_registry_destroy(registry);
  return code;
}

int road_open(const Options* options, ZorvaneDomainParticipant* participant, Road* road) {
  *road = (Road){NULL, NULL};
  int32_t code;
  if (options->types_file != NULL) {
    code = xml_type_support(options->types_file, &road->support);
    if (code != ZorvaneOk) return fail(options->types_file, code);
    code = zorvane_create_topic_dynamic(participant, options->topic, road->support, NULL,
                                        &road->topic);
  } else {
    /* Final (0); id an int32 key (code 1), message a string (code 0). */
    static const char* const kFieldNames[] = {"id", "message"};
    static const uint32_t kFieldTypes[] = {1, 0};
    static const uint8_t kFieldIsKey[] = {1, 0};
    code = zorvane_create_topic_with_field_descriptors(participant, options->topic, kTypeName, 0,
                                                       NULL, kFieldNames, kFieldTypes, kFieldIsKey,
                                                       2, &road->topic);
  }
  if (code != ZorvaneOk) {
    const int status = fail("topic", code);
    road_close(road);
    return status;
  }
  return 0;
}

void road_close(Road* road) {
  if (road->topic != NULL) zorvane_delete_topic(road->topic);
  zorvane_dynamic_type_support_destroy(road->support);
  *road = (Road){NULL, NULL};
}

int32_t msg_writer_create(const Road* road, ZorvanePublisher* publisher,
                          const ZorvaneDataWriterQos* qos, MsgWriter* writer) {
  *writer = (MsgWriter){road->support, NULL, NULL};
  if (road->support != NULL) {
    return zorvane_create_datawriter_dynamic(publisher, road->topic, road->support, qos,
                                             &writer->dynamic);
  }
  return zorvane_create_datawriter(publisher, road->topic, qos, NULL, 0, &writer->serialized);
}

int32_t msg_writer_matched(const MsgWriter* writer) {
  int32_t count = 0;
  if (writer->dynamic != NULL) {
    if (zorvane_dynamic_writer_publication_matched_count(writer->dynamic, &count) != ZorvaneOk) {
      return 0;
    }
    return count;
  }
  ZorvanePublicationMatchedStatus status;
  if (zorvane_datawriter_get_publication_matched_status(writer->serialized, &status) != ZorvaneOk) {
    return 0;
  }
  return status.current_count;
}

int32_t msg_writer_write(const MsgWriter* writer, int32_t id, const char* message) {
  if (writer->dynamic == NULL) {
    uint8_t sample[MAX_SAMPLE];
    const size_t size = serialize_msg(id, message, sample, sizeof sample);
    if (size == 0) return ZorvaneBadParameter;
    return zorvane_datawriter_write_serialized(writer->serialized, sample, size);
  }
  ZorvaneDynamicData* data = NULL;
  int32_t code = zorvane_dynamic_data_create(writer->support, &data);
  if (code == ZorvaneOk) code = zorvane_dynamic_data_set_i32(data, "id", id);
  if (code == ZorvaneOk) code = zorvane_dynamic_data_set_string(data, "message", message);
  if (code == ZorvaneOk) code = zorvane_dynamic_writer_write(writer->dynamic, data);
  zorvane_dynamic_data_destroy(data);
  return code;
}

int32_t msg_writer_finish(const MsgWriter* writer, int seconds) {
  if (writer->dynamic == NULL) {
    return zorvane_datawriter_wait_for_acknowledgments(writer->serialized, (int64_t)seconds * 1000);
  }
  const int64_t end = now_ms() + (int64_t)seconds * 1000;
  while (msg_writer_matched(writer) > 0) {
    if (now_ms() >= end) return ZorvaneTimeout;
    pause_ms(10);
  }
  return ZorvaneOk;
}

void msg_writer_close(MsgWriter* writer) {
  if (writer->serialized != NULL) zorvane_delete_datawriter(writer->serialized);
  /* The entity stays in its publisher, which deletes it. */
  zorvane_dynamic_writer_destroy(writer->dynamic);
  *writer = (MsgWriter){NULL, NULL, NULL};
}

int32_t msg_reader_create(const Road* road, ZorvaneSubscriber* subscriber,
                          const ZorvaneDataReaderQos* qos, MsgReader* reader) {
  *reader = (MsgReader){NULL, NULL};
  if (road->support != NULL) {
    return zorvane_create_datareader_dynamic(subscriber, road->topic, road->support, qos,
                                             &reader->dynamic);
  }
  return zorvane_create_datareader(subscriber, road->topic, qos, NULL, 0, &reader->serialized);
}

/* A member never set or decoded reads as its default, as in the C++ example. */
static int32_t take_dynamic(const MsgReader* reader, int32_t* id, char* message, size_t capacity) {
  ZorvaneDynamicData* data = NULL;
  int32_t code = zorvane_dynamic_reader_take(reader->dynamic, &data, NULL);
  if (code != ZorvaneOk) return code;
  size_t length = 0;
  *id = 0;
  message[0] = '\0';
  code = zorvane_dynamic_data_get_i32(data, "id", id);
  if (code == ZorvaneOk || code == ZorvaneNotFound) {
    code = zorvane_dynamic_data_get_string(data, "message", message, capacity, &length);
  }
  zorvane_dynamic_data_destroy(data);
  if (code == ZorvaneOk || code == ZorvaneNotFound) return ZorvaneOk;
  fprintf(stderr, "zorvane_c_example: a sample is no interop::Msg (code %d)\n", (int)code);
  return ZorvaneNoData;
}

int32_t msg_reader_take(const MsgReader* reader, int32_t* id, char* message, size_t capacity) {
  if (reader->dynamic != NULL) return take_dynamic(reader, id, message, capacity);
  uint8_t sample[MAX_SAMPLE];
  size_t size = 0;
  uint8_t valid = 0;
  const int32_t code =
      zorvane_datareader_take_serialized(reader->serialized, sample, sizeof sample, &size, &valid);
  if (code != ZorvaneOk) return code;
  if (!valid) return ZorvaneNoData;
  if (!deserialize_msg(sample, size, id, message, capacity)) {
    fprintf(stderr, "zorvane_c_example: a sample of %zu bytes is no interop::Msg\n", size);
    return ZorvaneNoData;
  }
  return ZorvaneOk;
}

void msg_reader_close(MsgReader* reader) {
  if (reader->serialized != NULL) zorvane_delete_datareader(reader->serialized);
  zorvane_dynamic_reader_destroy(reader->dynamic);
  *reader = (MsgReader){NULL, NULL};
}
