/* Content-filtered topics through the C API, and what a reader gets back of a serialized
 * payload the wire padded. */
#include <string.h>

#include "check.h"
#include "roads.h"
#include "zorvane/zorvane.h"

/* What the creation refuses, in argument order: NULL pointers with their names, parameter lists
 * and text the C layer refuses without a message, and the filter's own errors with its text. A
 * refused creation leaves the output as it was and creates nothing. */
static void creation_refusals(void) {
  /* The cases of this program each use a domain number of their own, so participants of one case
     do not meet those of another. */
  ZorvaneDomainParticipant* participant = new_participant(71);
  ZorvaneTopic* topic = NULL;
  CHECK_INT(zorvane_create_topic(participant, "T", "Foo", -1, NULL, &topic), ZorvaneOk);
  static const char* const kOne[] = {"1"};
  static const char* const kSecondNull[] = {"1", NULL};
  /* The byte 0xff occurs in no UTF-8 text, so this list is refused for its encoding, not for a
     NULL entry or its length. */
  static const char* const kNotUtf8[] = {"\xff"};
  /* The address of a local stands in for a handle: it is not NULL and is only compared, never
     passed as a handle. Even a refused call that wrote NULL to its output would therefore be
     noticed. */
  ZorvaneContentFilteredTopic* const untouched = (ZorvaneContentFilteredTopic*)&topic;
  /* Each row spoils one argument of a call that is otherwise good, so the code and the text can be
     traced to that argument. In the last row "x > %1" needs a second parameter, since %0 is the
     first, but the list holds one. */
  static const struct {
    const char* row;
    int null_participant;
    const char* name;
    int null_topic;
    const char* expression;
    const char* const* parameters;
    size_t count;
    int null_out;
    int32_t code;
    const char* message; /* NULL: the last error stays "kept" */
  } kRows[] = {
      {"participant", 1, "F", 0, "x > %0", kOne, 1, 0, ZorvaneNullPointer,
       "null pointer argument: participant"},
      {"topic_name", 0, NULL, 0, "x > %0", kOne, 1, 0, ZorvaneNullPointer,
       "null pointer argument: topic_name"},
      {"related_topic", 0, "F", 1, "x > %0", kOne, 1, 0, ZorvaneNullPointer,
       "null pointer argument: related_topic"},
      {"filter_expression", 0, "F", 0, NULL, kOne, 1, 0, ZorvaneNullPointer,
       "null pointer argument: filter_expression"},
      {"cft_out", 0, "F", 0, "x > %0", kOne, 1, 1, ZorvaneNullPointer,
       "null pointer argument: cft_out"},
      {"a NULL second parameter", 0, "F", 0, "x > %0", kSecondNull, 2, 0, ZorvaneBadParameter,
       NULL},
      {"no parameter array", 0, "F", 0, "x > %0", NULL, 1, 0, ZorvaneBadParameter, NULL},
      {"a parameter not UTF-8", 0, "F", 0, "x > %0", kNotUtf8, 1, 0, ZorvaneBadParameter, NULL},
      {"an expression not UTF-8", 0, "F", 0, "x > \xff", kOne, 1, 0, ZorvaneBadParameter, NULL},
      {"a name not UTF-8", 0, "\xff", 0, "x > %0", kOne, 1, 0, ZorvaneBadParameter, NULL},
      {"a parameter beyond the list", 0, "F", 0, "x > %1", kOne, 1, 0, ZorvaneError,
       "Parameter %1 not found: only 1 parameters provided"},
  };
  for (size_t i = 0; i < sizeof kRows / sizeof kRows[0]; ++i) {
    check_row(kRows[i].row);
    /* Set anew for each row, because a row that expects a message replaces the stored text.
       Without it a row with a NULL message could not tell an untouched last error from one left by
       the row before. */
    store_profile_error("kept");
    ZorvaneContentFilteredTopic* cft = untouched;
    /* The null_* switches replace an argument with NULL at the call. In the cft_out row the callee
       gets no output at all, so the comparison with the marker below holds there by itself. */
    CHECK_INT(zorvane_create_contentfilteredtopic(kRows[i].null_participant ? NULL : participant,
                                                  kRows[i].name, kRows[i].null_topic ? NULL : topic,
                                                  kRows[i].expression, kRows[i].parameters,
                                                  kRows[i].count, kRows[i].null_out ? NULL : &cft),
              kRows[i].code);
    CHECK(cft == untouched);
    CHECK_TEXT(last_error(), kRows[i].message ? kRows[i].message : "QoS profile not found: kept");
  }
  check_row("a syntax error");
  ZorvaneContentFilteredTopic* cft = untouched;
  /* The expression stops after its operator, and it needs no parameters, so NULL with a count of 0
     is a proper empty list here. The wording of the syntax error is left open: the checks ask for
     the code, the untouched output and a positive result of the message call without a buffer. */
  CHECK_INT(zorvane_create_contentfilteredtopic(participant, "F", topic, "x >", NULL, 0, &cft),
            ZorvaneError);
  CHECK(cft == untouched);
  CHECK(zorvane_last_error_message(NULL, 0) > 0);
  check_row(NULL);
  /* Nothing was created: a topic with a content-filtered topic could not be deleted. */
  CHECK_INT(zorvane_delete_topic(topic), ZorvaneOk);
  CHECK_INT(zorvane_delete_participant(participant), ZorvaneOk);
}

/* The setters: NULL handles and a NULL expression give 100 without a message, refused lists 11
 * without one, the filter's errors 1 with its text; the deletion waits for the readers. */
static void setters_and_deletion(void) {
  ZorvaneDomainParticipant* participant = new_participant(72);
  ZorvaneTopic* topic = NULL;
  CHECK_INT(zorvane_create_topic(participant, "T", "Foo", -1, NULL, &topic), ZorvaneOk);
  static const char* const kOne[] = {"1"};
  static const char* const kTwo[] = {"1", "2"};
  static const char* const kSecondNull[] = {"1", NULL};
  ZorvaneContentFilteredTopic* cft = NULL;
  CHECK_INT(zorvane_create_contentfilteredtopic(participant, "F", topic, "x > %0", kOne, 1, &cft),
            ZorvaneOk);

  /* One stored text serves the nine refused calls that follow. If one of them stored a message of
     its own, the single comparison after the last of them would fail. */
  store_profile_error("kept");
  CHECK_INT(zorvane_contentfilteredtopic_set_filter_expression(NULL, "x > 1", NULL, 0),
            ZorvaneNullPointer);
  CHECK_INT(zorvane_contentfilteredtopic_set_filter_expression(cft, NULL, NULL, 0),
            ZorvaneNullPointer);
  CHECK_INT(zorvane_contentfilteredtopic_set_expression_parameters(NULL, kOne, 1),
            ZorvaneNullPointer);
  CHECK_INT(zorvane_contentfilteredtopic_set_enabled(NULL, 0), ZorvaneNullPointer);
  CHECK_INT(zorvane_delete_contentfilteredtopic(NULL), ZorvaneNullPointer);
  /* The count covers the NULL entry. The call after it passes no array but claims one entry, which
     is refused in the same way; NULL is a list only together with a count of 0. */
  CHECK_INT(zorvane_contentfilteredtopic_set_expression_parameters(cft, kSecondNull, 2),
            ZorvaneBadParameter);
  CHECK_INT(zorvane_contentfilteredtopic_set_expression_parameters(cft, NULL, 1),
            ZorvaneBadParameter);
  CHECK_INT(zorvane_contentfilteredtopic_set_filter_expression(cft, "x > \xff", kOne, 1),
            ZorvaneBadParameter);
  /* A handle of the wrong kind, cast to pass the compiler, must be told apart at run time. The
     output is the live handle `cft`, so this refusal must also leave it as it was, or the calls
     below would lose it. */
  CHECK_INT(zorvane_create_contentfilteredtopic(participant, "G", (ZorvaneTopic*)cft, "x > 1", NULL,
                                                0, &cft),
            ZorvaneBadParameter);
  CHECK_TEXT(last_error(), "QoS profile not found: kept");

  /* An empty list is well formed, so it gets past the C layer and reaches the filter, which misses
     %0. The text shows that "x > %0" is still the expression: the refused replacement above
     changed nothing. */
  CHECK_INT(zorvane_contentfilteredtopic_set_expression_parameters(cft, NULL, 0), ZorvaneError);
  CHECK_TEXT(last_error(), "Parameter %0 not found: only 0 parameters provided");
  /* With one parameter %0 is found and %1 is not, so the message names %1. The same expression
     passes in the next call, whose two parameters cover the indexes 0 and 1. */
  CHECK_INT(zorvane_contentfilteredtopic_set_filter_expression(cft, "x > %1 AND y < %0", kOne, 1),
            ZorvaneError);
  CHECK_TEXT(last_error(), "Parameter %1 not found: only 1 parameters provided");
  CHECK_INT(zorvane_contentfilteredtopic_set_filter_expression(cft, "x > %1 AND y < %0", kTwo, 2),
            ZorvaneOk);
  /* The parameters alone are replaced here and are checked against the expression set just before,
     which needs two of them. */
  CHECK_INT(zorvane_contentfilteredtopic_set_expression_parameters(cft, kTwo, 2), ZorvaneOk);
  CHECK_INT(zorvane_contentfilteredtopic_set_enabled(cft, 0), ZorvaneOk);
  CHECK_INT(zorvane_contentfilteredtopic_set_enabled(cft, 1), ZorvaneOk);

  check_row("a reader keeps it and its topic");
  ZorvaneSubscriber* subscriber = NULL;
  CHECK_INT(zorvane_create_subscriber(participant, NULL, &subscriber), ZorvaneOk);
  ZorvaneDataReader* reader = NULL;
  /* Unlike the setters above, the creation of a reader stores a message for a NULL handle and
     names the argument. */
  CHECK_INT(zorvane_create_datareader_cft(subscriber, NULL, NULL, NULL, 0, &reader),
            ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: cft");
  CHECK_INT(zorvane_create_datareader_cft(subscriber, cft, NULL, NULL, 0, &reader), ZorvaneOk);
  /* The reader holds the content-filtered topic, which in turn holds its topic, so neither can go
     yet. A refused deletion leaves the handle valid: both are deleted with success below, once the
     reader is gone and in the order filter, then topic. */
  CHECK_INT(zorvane_delete_contentfilteredtopic(cft), ZorvanePreconditionNotMet);
  CHECK_INT(zorvane_delete_topic(topic), ZorvanePreconditionNotMet);
  CHECK_INT(zorvane_delete_datareader(reader), ZorvaneOk);
  check_row(NULL);
  CHECK_INT(zorvane_delete_contentfilteredtopic(cft), ZorvaneOk);
  CHECK_INT(zorvane_delete_subscriber(subscriber), ZorvaneOk);
  CHECK_INT(zorvane_delete_topic(topic), ZorvaneOk);
  CHECK_INT(zorvane_delete_participant(participant), ZorvaneOk);
}

/* A reader needs a content-filtered topic of its subscriber's participant. */
static void reader_of_another_participant(void) {
  /* Both participants are in the same domain, so the refusal below comes from the ownership of the
     topic and not from a difference of domains. */
  ZorvaneDomainParticipant* owner = new_participant(73);
  ZorvaneDomainParticipant* other = new_participant(73);
  ZorvaneTopic* topic = NULL;
  CHECK_INT(zorvane_create_topic(owner, "T", "Foo", -1, NULL, &topic), ZorvaneOk);
  ZorvaneContentFilteredTopic* cft = NULL;
  CHECK_INT(zorvane_create_contentfilteredtopic(owner, "F", topic, "x > 1", NULL, 0, &cft),
            ZorvaneOk);
  ZorvaneSubscriber* subscriber = NULL;
  CHECK_INT(zorvane_create_subscriber(other, NULL, &subscriber), ZorvaneOk);
  /* The variable's own address marks the output as untouched; the comparison after the refusal
     would catch a NULL written there as well. */
  ZorvaneDataReader* reader = (ZorvaneDataReader*)&reader;
  CHECK_INT(zorvane_create_datareader_cft(subscriber, cft, NULL, NULL, 0, &reader), ZorvaneError);
  CHECK_TEXT(last_error(),
             "Failed to create DataReader: Topic does not belong to the same DomainParticipant as "
             "Subscriber.");
  CHECK(reader == (ZorvaneDataReader*)&reader);
  /* The failed creation left no reader behind, so the subscriber and the content-filtered topic
     can both be deleted at once. */
  CHECK_INT(zorvane_delete_subscriber(subscriber), ZorvaneOk);
  CHECK_INT(zorvane_delete_contentfilteredtopic(cft), ZorvaneOk);
  CHECK_INT(zorvane_delete_topic(topic), ZorvaneOk);
  CHECK_INT(zorvane_delete_participant(other), ZorvaneOk);
  CHECK_INT(zorvane_delete_participant(owner), ZorvaneOk);
}

/* A final structure of one int32 field "x", XCDR1 little-endian. */
static void write_x(ZorvaneDataWriter* writer, int32_t x) {
  /* The shifts work on the unsigned value, which is well defined for a negative x too. */
  const uint32_t bits = (uint32_t)x;
  /* Four header bytes, 00 01 for little-endian CDR and two option bytes of 0, come before the
     value, lowest byte first. For x = 7 the sample is 00 01 00 00 07 00 00 00. */
  const uint8_t sample[8] = {0x00,
                             0x01,
                             0x00,
                             0x00,
                             (uint8_t)bits,
                             (uint8_t)(bits >> 8),
                             (uint8_t)(bits >> 16),
                             (uint8_t)(bits >> 24)};
  CHECK_INT(zorvane_datawriter_write_serialized(writer, sample, sizeof sample), ZorvaneOk);
  /* take_xs does not wait for data, so a sample has to be delivered before this returns. It also
     keeps samples of one row from arriving after the filter's switch has been changed for the
     next. */
  CHECK_INT(zorvane_datawriter_wait_for_acknowledgments(writer, 10000), ZorvaneOk);
}

/* The x of every sample the reader holds, taken, in order; -1 ends the list. */
static void take_xs(ZorvaneDataReader* reader, int32_t* out, size_t room) {
  size_t n = 0;
  uint8_t sample[16];
  size_t size = 0;
  uint8_t valid = 0;
  /* One slot stays free for the closing -1: with room for 8 at most 7 values are taken. A return
     code other than ZorvaneOk ends the loop, which is how an empty reader stops it. */
  while (n + 1 < room && zorvane_datareader_take_serialized(reader, sample, sizeof sample, &size,
                                                            &valid) == ZorvaneOk) {
    CHECK_INT(size, 8);
    /* The value starts after the 4 header bytes. Each byte is widened to uint32_t before its
       shift, as a promoted int could not hold a high byte shifted by 24. */
    out[n++] = (int32_t)((uint32_t)sample[4] | (uint32_t)sample[5] << 8 |
                         (uint32_t)sample[6] << 16 | (uint32_t)sample[7] << 24);
  }
  /* As -1 closes the list, it cannot serve as a sample value in the tables. */
  out[n] = -1;
}

/* A reader of "x > %0" on a topic with field descriptors takes only the samples that pass;
 * with filtering switched off every sample, and once it is on again only those that pass. */
static void filtering_and_its_switch(void) {
  /* Three parallel arrays describe the single field; the count of 1 given at both creations
     applies to each of them. Both topics use the same name, type name and field description, so
     that writer and reader can match. */
  static const char* const kNames[] = {"x"};
  static const uint32_t kTypes[] = {1};
  static const uint8_t kKeys[] = {0};
  ZorvaneDomainParticipant* writing = new_participant(76);
  ZorvaneDomainParticipant* reading = new_participant(76);
  ZorvaneTopic* writer_topic = NULL;
  ZorvaneTopic* reader_topic = NULL;
  CHECK_INT(zorvane_create_topic_with_field_descriptors(writing, "Filtered", "X", 0, NULL, kNames,
                                                        kTypes, kKeys, 1, &writer_topic),
            ZorvaneOk);
  CHECK_INT(zorvane_create_topic_with_field_descriptors(reading, "Filtered", "X", 0, NULL, kNames,
                                                        kTypes, kKeys, 1, &reader_topic),
            ZorvaneOk);
  static const char* const kFive[] = {"5"};
  ZorvaneContentFilteredTopic* cft = NULL;
  /* With "5" as %0 the filter is x > 5, a strict comparison: 5 itself does not pass. It sits on
     the reading side; the writer uses the plain topic and writes all values. */
  CHECK_INT(
      zorvane_create_contentfilteredtopic(reading, "Big", reader_topic, "x > %0", kFive, 1, &cft),
      ZorvaneOk);
  ZorvanePublisher* publisher = NULL;
  ZorvaneSubscriber* subscriber = NULL;
  CHECK_INT(zorvane_create_publisher(writing, NULL, &publisher), ZorvaneOk);
  CHECK_INT(zorvane_create_subscriber(reading, NULL, &subscriber), ZorvaneOk);
  ZorvaneDataWriterQos* writer_qos = reliable_writer_qos();
  ZorvaneDataReaderQos* reader_qos = reliable_reader_qos();
  ZorvaneDataReader* reader = NULL;
  ZorvaneDataWriter* writer = NULL;
  CHECK_INT(zorvane_create_datareader_cft(subscriber, cft, reader_qos, NULL, 0, &reader),
            ZorvaneOk);
  CHECK_INT(zorvane_create_datawriter(publisher, writer_topic, writer_qos, NULL, 0, &writer),
            ZorvaneOk);
  /* The QoS objects are only needed during the creations, and the entities go on working after
     they are destroyed. */
  zorvane_datawriter_qos_destroy(writer_qos);
  zorvane_datareader_qos_destroy(reader_qos);
  /* Nothing is written before the two have found each other, so the first row does not depend on
     how long discovery takes. */
  CHECK(wait_matched(writer, reader, 1));

  /* The rows run in order on the same reader and writer, and each builds on the switch left by the
     one before. Of 3, 7, 5 only 7 is above 5; with the filter off 3, 9, 1 all arrive in the order
     written; switched on again, 2, 6, 4 leave 6. */
  static const struct {
    const char* row;
    int32_t enabled; /* -1: as it is */
    int32_t written[3];
    int32_t taken[4];
  } kRows[] = {
      {"filtering", -1, {3, 7, 5}, {7, -1}},
      {"switched off", 0, {3, 9, 1}, {3, 9, 1, -1}},
      {"switched on again", 1, {2, 6, 4}, {6, -1}},
  };
  for (size_t i = 0; i < sizeof kRows / sizeof kRows[0]; ++i) {
    check_row(kRows[i].row);
    if (kRows[i].enabled >= 0) {
      CHECK_INT(zorvane_contentfilteredtopic_set_enabled(cft, kRows[i].enabled), ZorvaneOk);
    }
    for (size_t k = 0; k < 3; ++k) write_x(writer, kRows[i].written[k]);
    int32_t taken[8];
    /* There is room for 7 values although a row writes 3, so surplus samples would be seen. Taking
       also empties the reader for the next row. */
    take_xs(reader, taken, 8);
    for (size_t k = 0; k < 4; ++k) {
      CHECK_INT(taken[k], kRows[i].taken[k]);
      /* The closing -1 is compared before the loop stops, which catches a sample too many: for {7,
         -1} the second comparison fails if another value follows 7. Entries of `taken` after its
         -1 were never set, so the loop must not go on. */
      if (kRows[i].taken[k] < 0) break;
    }
  }
  check_row(NULL);
  /* Users go before what they use: the reader before its content-filtered topic, that before the
     topic, and the participants last. */
  CHECK_INT(zorvane_delete_datawriter(writer), ZorvaneOk);
  CHECK_INT(zorvane_delete_datareader(reader), ZorvaneOk);
  CHECK_INT(zorvane_delete_contentfilteredtopic(cft), ZorvaneOk);
  CHECK_INT(zorvane_delete_publisher(publisher), ZorvaneOk);
  CHECK_INT(zorvane_delete_subscriber(subscriber), ZorvaneOk);
  CHECK_INT(zorvane_delete_topic(writer_topic), ZorvaneOk);
  CHECK_INT(zorvane_delete_topic(reader_topic), ZorvaneOk);
  CHECK_INT(zorvane_delete_participant(writing), ZorvaneOk);
  CHECK_INT(zorvane_delete_participant(reading), ZorvaneOk);
}

/* A payload whose options count 3 padding bytes, as a peer's serializer writes it once the wire
 * padded its 5-byte body to whole words: the reader gives back the 9 bytes, not 12. */
static void padding_counted_in_the_options(void) {
  Road road;
  road_open(&road, 74, "Padded", 1);
  uint8_t sample[9];
  make_sample(sample, sizeof sample, 1);
  /* Set after make_sample has filled the bytes, as it would be overwritten otherwise. The last
     option byte carries the padding count: 4 header bytes and 5 of body are 9, and 3 more make 12,
     a multiple of 4. */
  sample[3] = 3;
  CHECK_INT(zorvane_datawriter_write_serialized(road.writer, sample, sizeof sample), ZorvaneOk);
  CHECK(wait_for_data(road.reader));
  uint8_t buffer[16];
  size_t size = 0;
  uint8_t valid = 0;
  /* The capacity passed is 9 and not the buffer's 16, so the payload has to fit without its
     padding. */
  CHECK_INT(zorvane_datareader_take_serialized(road.reader, buffer, sizeof sample, &size, &valid),
            ZorvaneOk);
  CHECK_INT(valid, 1);
  CHECK_INT(size, sizeof sample);
  /* The comparison includes the header, so the option byte must come back as 3, just as it was
     written. */
  CHECK(memcmp(buffer, sample, sizeof sample) == 0);
  road_close(&road);
}

int main(void) {
  /* RUN_CASES takes the count from sizeof, so this has to stay an array and not become a pointer. */
  static const TestCase cases[] = {
      {"creation refusals", creation_refusals},
      {"setters and deletion", setters_and_deletion},
      {"a reader of another participant", reader_of_another_participant},
      {"filtering and its switch", filtering_and_its_switch},
      {"padding counted in the options", padding_counted_in_the_options},
  };
  return RUN_CASES(cases);
}
