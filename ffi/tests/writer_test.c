/* Data writers and the serialized write road through the C API. */
#include <stdlib.h>
#include <string.h>

#include "check.h"
#include "roads.h"
#include "zorvane/zorvane.h"

/* Runs data writers through the C API, from creation and QoS through refused writes to write loans
   and keyed instances. The cases share no entities: each builds its own, mostly with road_open,
   and closes them before it returns, and main hands them all to RUN_CASES. Refusals are checked by
   return code and, where the text matters, by last_error() straight after the failing call, before
   another failure can replace it. Outputs are often filled with junk first, so that a right value
   must have come from the call. */
static const uint8_t kNil[16] = {0};

/* A writer made without QoS or listener: the publisher's default QoS, no listener, statuses
 * whose change counts a second read shows at 0. A topic of another participant is refused. */
static void a_plain_writer(void) {
  Road road;
  /* With 0 as its last argument the case creates its writer itself; the cases that pass 1 use
     road.writer and road.reader at once. */
  road_open(&road, 71, "Plain", 0);
  ZorvaneDataWriter* writer = NULL;
  CHECK_INT(zorvane_create_datawriter(road.publisher, road.writer_topic, NULL, NULL, 0, &writer),
            ZorvaneOk);
  CDataWriterListener listener;
  /* All bits are set first, so the NULLs checked below must have been written by the getter. */
  memset(&listener, 0xff, sizeof listener);
  CHECK_INT(zorvane_datawriter_get_listener(writer, &listener), ZorvaneOk);
  CHECK(listener.on_publication_matched == NULL && listener.user_data == NULL);
  ZorvaneDataWriterQos* qos = NULL;
  CHECK_INT(zorvane_datawriter_get_qos(writer, &qos), ZorvaneOk);
  int32_t kind = -1;
  int64_t blocking = 0;
  CHECK_INT(zorvane_datawriter_qos_get_reliability(qos, &kind, &blocking), ZorvaneOk);
  CHECK_INT(kind, 1); /* writers are reliable by default */
  /* A writer with default QoS and a NULL writer both answer 0, so the answer alone does not reveal
     a bad handle. */
  CHECK_INT(zorvane_datawriter_data_representation(writer), 0);
  CHECK_INT(zorvane_datawriter_data_representation(NULL), 0);
  CHECK_INT(zorvane_datawriter_qos_set_data_representation(qos, 2), ZorvaneOk);
  /* The QoS handle takes the new representation, but the live writer refuses it. The handle stays
     the caller's after the refusal and still has to be destroyed. */
  CHECK_INT(zorvane_datawriter_set_qos(writer, qos), ZorvaneImmutablePolicy);
  CHECK_INT(zorvane_datawriter_qos_destroy(qos), ZorvaneOk);

  ZorvaneOfferedIncompatibleQosStatus incompatible;
  memset(&incompatible, 0xff, sizeof incompatible);
  CHECK_INT(zorvane_datawriter_get_offered_incompatible_qos_status(writer, &incompatible),
            ZorvaneOk);
  CHECK_INT(incompatible.reserved, 0);
  CHECK_INT(incompatible.total_count, 0);

  /* Of a type the publisher's participant does not know. */
  ZorvaneTopic* foreign_topic = NULL;
  /* The topic is made on road.reading while the publisher belongs to the other participant, and
     that mismatch is what the creation below is refused for. */
  CHECK_INT(zorvane_create_topic(road.reading, "Foreign", "ForeignType", -1, NULL, &foreign_topic),
            ZorvaneOk);
  ZorvaneDataWriter* foreign = NULL;
  CHECK_INT(zorvane_create_datawriter(road.publisher, foreign_topic, NULL, NULL, 0, &foreign),
            ZorvaneError);
  CHECK_TEXT(last_error(),
             "Failed to create DataWriter: Topic does not belong to the same DomainParticipant as "
             "Publisher.");
  CHECK(foreign == NULL);
  CHECK_INT(zorvane_delete_topic(foreign_topic), ZorvaneOk);
  CHECK_INT(zorvane_delete_datawriter(writer), ZorvaneOk);
  road_close(&road);
}

/* A writer whose QoS lists XCDR2 first answers 2 for its representation. */
static void an_xcdr2_writer(void) {
  Road road;
  road_open(&road, 72, "Xcdr2", 0);
  ZorvaneDataWriterQos* qos = reliable_writer_qos();
  /* The representation has to be in the QoS before creation, since an existing writer answers
     ZorvaneImmutablePolicy to the change. */
  CHECK_INT(zorvane_datawriter_qos_set_data_representation(qos, 2), ZorvaneOk);
  ZorvaneDataWriter* writer = NULL;
  CHECK_INT(zorvane_create_datawriter(road.publisher, road.writer_topic, qos, NULL, 0, &writer),
            ZorvaneOk);
  CHECK_INT(zorvane_datawriter_data_representation(writer), 2);
  CHECK_INT(zorvane_datawriter_qos_destroy(qos), ZorvaneOk);
  CHECK_INT(zorvane_delete_datawriter(writer), ZorvaneOk);
  road_close(&road);
}

/* What the write road refuses, and how it tells. */
static void write_refusals(void) {
  Road road;
  road_open(&road, 73, "Refusals", 0);
  ZorvaneDataWriter* writer = NULL;
  CHECK_INT(zorvane_create_datawriter(road.publisher, road.writer_topic, NULL, NULL, 0, &writer),
            ZorvaneOk);
  uint8_t sample[8];
  make_sample(sample, sizeof sample, 0);
  /* Seconds and nanoseconds are judged as a pair: 0x7fffffff seconds is refused with 0x7fffffff
     nanoseconds, the infinite time, but accepted with 0. The last row has the largest nanosecond
     part below a whole second. */
  static const struct {
    int32_t sec;
    uint32_t nanosec;
    int32_t code;
  } kTimes[] = {
      {-1, 0, ZorvaneBadParameter},
      {0x7fffffff, 0x7fffffff, ZorvaneBadParameter},
      {0x7fffffff, 0, ZorvaneOk},
      {1, 999999999, ZorvaneOk},
  };
  for (size_t i = 0; i < sizeof kTimes / sizeof kTimes[0]; ++i) {
    check_row(i == 0 ? "seconds -1" : i == 1 ? "infinite" : "a valid time");
    CHECK_INT(zorvane_datawriter_write_serialized_w_timestamp(writer, sample, sizeof sample,
                                                              kTimes[i].sec, kTimes[i].nanosec),
              kTimes[i].code);
  }
  check_row(NULL);
  CHECK_INT(zorvane_datawriter_write_serialized(writer, NULL, 0), ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: data");

  /* A NULL sample of length 0 is a bad parameter here, while write_serialized above calls the same
     input a null pointer. */
  CHECK_INT(zorvane_datawriter_dispose(writer, NULL, 0, NULL), ZorvaneBadParameter);
  CHECK_INT(zorvane_datawriter_unregister_instance(writer, NULL, 0, kNil), ZorvaneBadParameter);
  uint8_t handle[16];
  memset(handle, 0xff, sizeof handle);
  /* Finding no instance is still ZorvaneOk, so a caller has to look at the handle: the 0xff bytes
     must have turned to zeros. */
  CHECK_INT(zorvane_datawriter_lookup_instance(writer, sample, sizeof sample, handle), ZorvaneOk);
  CHECK(memcmp(handle, kNil, 16) == 0);
  uint8_t key[4];
  size_t key_size = 5;
  CHECK_INT(zorvane_datawriter_get_key_value(writer, kNil, key, sizeof key, &key_size),
            ZorvaneBadParameter);

  /* Plants a known error text. The refused wait below returns its code without replacing that
     text, so last_error() may then describe an earlier failure. */
  store_profile_error("kept");
  CHECK_INT(zorvane_datawriter_wait_for_acknowledgments(writer, -1), ZorvaneBadParameter);
  CHECK_TEXT(last_error(), "QoS profile not found: kept");
  /* A timeout of 0 is within range; the refusal above is for the negative value. */
  CHECK_INT(zorvane_datawriter_wait_for_acknowledgments(writer, 0), ZorvaneOk);
  CHECK_INT(zorvane_datawriter_assert_liveliness(writer), ZorvaneOk);

  /* A writer deleted with its publisher's entities answers 20, its keys included; its
   * handle keeps the listener it had, as the writer refused the new one. */
  const CDataWriterListener kept = {.user_data = &road};
  CHECK_INT(zorvane_datawriter_set_listener(writer, &kept, 0), ZorvaneOk);
  /* Deletes the writer beneath its C handle. The handle itself stays allocated, which is why the
     calls below can still be made on it. */
  CHECK_INT(zorvane_publisher_delete_contained_entities(road.publisher), ZorvaneOk);
  CHECK_INT(zorvane_datawriter_write_serialized(writer, sample, sizeof sample),
            ZorvaneAlreadyDeleted);
  CHECK_INT(zorvane_datawriter_get_key_value(writer, kNil, key, sizeof key, &key_size),
            ZorvaneAlreadyDeleted);
  CHECK_INT(zorvane_datawriter_set_listener(writer, NULL, 0), ZorvaneAlreadyDeleted);
  CDataWriterListener listener;
  /* The listener and the GUID are still answered after the deletion, unlike writes, key lookups
     and listener changes. */
  CHECK_INT(zorvane_datawriter_get_listener(writer, &listener), ZorvaneOk);
  CHECK(listener.user_data == &road);
  uint8_t guid[16];
  CHECK_INT(zorvane_datawriter_get_guid(writer, guid), ZorvaneOk);
  /* The handle still has to be given back, and that succeeds although the writer is already gone. */
  CHECK_INT(zorvane_delete_datawriter(writer), ZorvaneOk);
  CHECK_INT(zorvane_delete_datawriter(NULL), ZorvaneNullPointer);
  road_close(&road);
}

/* Loans: filled in place and committed through their own writer, refused past their capacity
 * or through another writer, consumed by a commit, freed by abort in every state. */
static void loans(void) {
  Road road;
  road_open(&road, 74, "WriteLoans", 1);
  uint8_t* data = NULL;
  size_t capacity = 0;
  ZorvaneSerializedWriteLoan* loan = NULL;
  /* The request for 100 bytes is a minimum: capacity reports what was really lent and may be
     larger. */
  CHECK_INT(zorvane_datawriter_prepare_serialized_write(road.writer, 100, &data, &capacity, &loan),
            ZorvaneOk);
  CHECK(capacity >= 100 && data != NULL && loan != NULL);
  /* One byte past the capacity is refused, and the refusal uses up the loan: the commit of 10
     bytes after it would fit but fails as already consumed. */
  CHECK_INT(zorvane_datawriter_commit_serialized_write(road.writer, loan, capacity + 1),
            ZorvaneBadParameter);
  CHECK_INT(zorvane_datawriter_commit_serialized_write(road.writer, loan, 10), ZorvaneError);
  CHECK_TEXT(last_error(), "serialized write loan already consumed");
  /* The consumed loan still has a handle to free, and abort accepts it in that state as well. */
  CHECK_INT(zorvane_datawriter_abort_serialized_write(loan), ZorvaneOk);
  CHECK_INT(zorvane_datawriter_abort_serialized_write(NULL), ZorvaneOk);

  check_row("another writer's commit");
  ZorvaneDataWriter* other = NULL;
  CHECK_INT(zorvane_create_datawriter(road.publisher, road.writer_topic, NULL, NULL, 0, &other),
            ZorvaneOk);
  CHECK_INT(zorvane_datawriter_prepare_serialized_write(road.writer, 32, &data, &capacity, &loan),
            ZorvaneOk);
  /* Fills the whole capacity though 32 bytes are committed, so the size received shows that the
     commit's length decides what is sent. */
  make_sample(data, capacity, 50);
  /* Unlike a length past the capacity, the wrong writer does not consume the loan, so its own
     writer can still commit it on the next line. */
  CHECK_INT(zorvane_datawriter_commit_serialized_write(other, loan, 32), ZorvaneBadParameter);
  CHECK_INT(zorvane_datawriter_commit_serialized_write(road.writer, loan, 32), ZorvaneOk);
  CHECK(wait_for_data(road.reader));
  uint8_t received[64];
  size_t size = 0;
  CSampleInfo info;
  CHECK_INT(zorvane_datareader_take_serialized_w_info(road.reader, received, sizeof received, &size,
                                                      &info),
            ZorvaneOk);
  CHECK_INT(size, 32);
  /* The sample's bytes count up from the seed after a four-byte header: index 31 is payload offset
     27, hence 50 + 27 = 77. */
  CHECK_INT(received[31], 50 + 27);
  CHECK_INT(zorvane_delete_datawriter(other), ZorvaneOk);

  check_row("past the largest sample");
  /* Any non-NULL address will do here. With capacity and loan still set from the last prepare, all
     three outputs must be cleared by the failing call. */
  data = (uint8_t*)&road;
  /* The cast comes before the shift because 1 << 40 does not fit an int. */
  CHECK_INT(zorvane_datawriter_prepare_serialized_write(road.writer, (size_t)1 << 40, &data,
                                                        &capacity, &loan),
            ZorvaneOutOfResources);
  CHECK(data == NULL && capacity == 0 && loan == NULL);
  check_row(NULL);
  road_close(&road);
}

/* A loan whose pooled buffer is larger than asked may be filled to its whole capacity: the
 * commit sends every byte written. */
static void a_loan_filled_to_its_capacity(void) {
  Road road;
  road_open(&road, 75, "LoanCapacity", 1);
  /* A large sample goes first so that a buffer of its size can be reused for the 16-byte requests
     below. */
  write_sample(road.writer, 4000, 0);
  CHECK(wait_for_data(road.reader));
  ZorvaneSampleSeq* seq = NULL;
  /* Takes the large sample away, so that each round below reads the sample it wrote itself. */
  CHECK_INT(zorvane_datareader_take_serialized_batch(road.reader, -1, &seq), ZorvaneOk);
  CHECK_INT(zorvane_sample_seq_delete(seq), ZorvaneOk);
  uint8_t* data = NULL;
  size_t capacity = 0;
  ZorvaneSerializedWriteLoan* loan = NULL;
  /* The loan is asked for repeatedly, and its capacity may differ from round to round; the buffers
     are therefore sized anew inside the loop. */
  for (int round = 0; round < 8; ++round) {
    CHECK_INT(zorvane_datawriter_prepare_serialized_write(road.writer, 16, &data, &capacity, &loan),
              ZorvaneOk);
    make_sample(data, capacity, 9);
    CHECK_INT(zorvane_datawriter_commit_serialized_write(road.writer, loan, capacity), ZorvaneOk);
    CHECK_INT(zorvane_datawriter_wait_for_acknowledgments(road.writer, 10000), ZorvaneOk);
    CHECK(wait_for_data(road.reader));
    /* The expected bytes are built again from the same seed, because the loaned buffer is no
       longer the caller's after the commit. */
    uint8_t* want = malloc(capacity);
    uint8_t* got = malloc(capacity);
    make_sample(want, capacity, 9);
    size_t size = 0;
    uint8_t valid = 0;
    CHECK_INT(zorvane_datareader_take_serialized(road.reader, got, capacity, &size, &valid),
              ZorvaneOk);
    /* Sending just the 16 bytes asked for would fail here whenever the loan was larger. */
    CHECK_INT(size, capacity);
    CHECK(memcmp(got, want, capacity) == 0);
    free(want);
    free(got);
  }
  road_close(&road);
}

/* A keyed topic from field descriptors: instances by key, and the key read back. */
static void keyed_instances(void) {
  ZorvaneDomainParticipant* participant = new_participant(0);
  /* Three parallel arrays, one entry per field: id is a key and x is not. The count of 2 passed
     below has to match their length. */
  static const char* const kNames[] = {"id", "x"};
  static const uint32_t kTypes[] = {1, 1};
  static const uint8_t kKeys[] = {1, 0};
  ZorvaneTopic* topic = NULL;
  CHECK_INT(zorvane_create_topic_with_field_descriptors(participant, "Keyed", "KeyedType", 0, NULL,
                                                        kNames, kTypes, kKeys, 2, &topic),
            ZorvaneOk);
  ZorvanePublisher* publisher = NULL;
  CHECK_INT(zorvane_create_publisher(participant, NULL, &publisher), ZorvaneOk);
  ZorvaneDataWriter* writer = NULL;
  CHECK_INT(zorvane_create_datawriter(publisher, topic, NULL, NULL, 0, &writer), ZorvaneOk);
  /* XCDR1 little-endian: id 7, x 1; and the same with id 8. */
  static const uint8_t kSeven[] = {0, 1, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0};
  /* Differs from kSeven in the low byte of id alone, so the key decides the lookups below, not x. */
  static const uint8_t kEight[] = {0, 1, 0, 0, 8, 0, 0, 0, 1, 0, 0, 0};
  uint8_t handle[16];
  CHECK_INT(zorvane_datawriter_register_instance(writer, kSeven, sizeof kSeven, handle), ZorvaneOk);
  static const uint8_t kNil[16] = {0};
  CHECK(memcmp(handle, kNil, 16) != 0);

  check_row("the key's length with a buffer of 0, then the key");
  size_t key_size = 0;
  uint8_t key[64];
  /* A buffer of 0 is how a caller asks for the length: the call fails, yet key_size is set. */
  CHECK_INT(zorvane_datawriter_get_key_value(writer, handle, key, 0, &key_size),
            ZorvaneBufferTooSmall);
  CHECK(key_size > 0);
  /* Kept aside because the second call writes key_size again. */
  const size_t needed = key_size;
  CHECK_INT(zorvane_datawriter_get_key_value(writer, handle, key, sizeof key, &key_size),
            ZorvaneOk);
  CHECK_INT(key_size, needed);

  check_row("lookups: the same key finds the instance, another key none");
  uint8_t found[16];
  CHECK_INT(zorvane_datawriter_lookup_instance(writer, kSeven, sizeof kSeven, found), ZorvaneOk);
  CHECK(memcmp(found, handle, 16) == 0);
  /* found still holds the handle of id 7, so the nil result must have been written by this lookup;
     id 8 was never registered. */
  CHECK_INT(zorvane_datawriter_lookup_instance(writer, kEight, sizeof kEight, found), ZorvaneOk);
  CHECK(memcmp(found, kNil, 16) == 0);
  check_row(NULL);
  /* Entities are deleted before what they were made from: the writer, then its publisher and
     topic, then the participant. */
  CHECK_INT(zorvane_delete_datawriter(writer), ZorvaneOk);
  CHECK_INT(zorvane_delete_publisher(publisher), ZorvaneOk);
  CHECK_INT(zorvane_delete_topic(topic), ZorvaneOk);
  CHECK_INT(zorvane_delete_participant(participant), ZorvaneOk);
}

int main(void) {
  /* A case runs only when it has a row here. */
  static const TestCase cases[] = {
      {"a plain writer", a_plain_writer},
      {"an XCDR2 writer", an_xcdr2_writer},
      {"write refusals", write_refusals},
      {"loans", loans},
      {"a loan filled to its capacity", a_loan_filled_to_its_capacity},
      {"keyed instances", keyed_instances},
  };
  return RUN_CASES(cases);
}
