/* Participants made from their declarations in an XML file, through the C API: their writers
 * and readers by key and by bare name, the decode check of their serialized writes, the
 * dynamic type supports of the file's types, and their destruction. */
#define _POSIX_C_SOURCE 200809L /* mkdtemp, nanosleep */
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "check.h"
#include "roads.h"
#include "zorvane/zorvane.h"

/* "Reading" is keyed, "Note" keyless; both take 20 bytes in XCDR1 (header, a long, padding, a
 * double). P1 writes, P2 reads; the two "X" writers make the bare name ambiguous. */
static const char kSystem[] =
    "<dds>"
    "<types>"
    "<struct name='Reading'><member name='id' type='int32' key='true'/>"
    "<member name='value' type='float64'/></struct>"
    "<struct name='Note'><member name='n' type='int32'/><member name='v' type='float64'/></struct>"
    "</types>"
    "<domain_library name='DL'><domain name='D' domain_id='7'>"
    "<register_type name='RT' type_ref='Reading'/><register_type name='NT' type_ref='Note'/>"
    "<topic name='Readings' register_type_ref='RT'/><topic name='Notes' register_type_ref='NT'/>"
    "<topic name='Spare' register_type_ref='NT'/>"
    "</domain></domain_library>"
    "<domain_participant_library name='PartLib'>"
    "<domain_participant name='P1' domain_ref='DL::D'>"
    "<publisher name='Pub'><data_writer name='W1' topic_ref='Readings'/>"
    "<data_writer name='N1' topic_ref='Notes'/><data_writer name='X' topic_ref='Spare'/>"
    "</publisher>"
    "<publisher name='Pub2'><data_writer name='X' topic_ref='Spare'/></publisher>"
    "</domain_participant>"
    "<domain_participant name='P2' domain_ref='DL::D'>"
    "<subscriber name='Sub'>"
    "<data_reader name='R1' topic_ref='Readings'><datareader_qos><reliability>"
    "<kind>RELIABLE_RELIABILITY_QOS</kind></reliability></datareader_qos></data_reader>"
    "<data_reader name='RN' topic_ref='Notes'><datareader_qos><reliability>"
    "<kind>RELIABLE_RELIABILITY_QOS</kind></reliability></datareader_qos></data_reader>"
    "</subscriber>"
    "</domain_participant>"
    "</domain_participant_library>"
    "</dds>";

/* An enum constant and not a const variable, so that arrays sized by it are ordinary arrays in C.
   The sum is 4 bytes of header, 4 of the long, 4 of padding and 8 of the double. */
enum { kWhole = 20 };

/* Ends the whole process when no handle comes back, because the cases pass the result straight on
   to other calls. The caller owns the handle and gives it back with
   zorvane_configured_participant_destroy. */
static ZorvaneConfiguredParticipant* configured(const char* path) {
  ZorvaneConfiguredParticipant* made = NULL;
  CHECK_INT(zorvane_create_participant_from_config(NULL, path, &made), ZorvaneOk);
  if (made == NULL) {
    fprintf(stderr, "cannot continue: %s\n", last_error());
    exit(1);
  }
  return made;
}

/* Takes a bare name such as "W1" or a key such as "Pub::W1". A failed lookup shows as a failed
   check and a NULL result. Each handle got here is given back with its own
   zorvane_delete_datawriter, even when two of them name the same writer. */
static ZorvaneDataWriter* writer_of(ZorvaneConfiguredParticipant* participant, const char* name) {
  ZorvaneDataWriter* writer = NULL;
  CHECK_INT(zorvane_configured_participant_get_datawriter(participant, name, &writer), ZorvaneOk);
  return writer;
}

/* The reader's counterpart of writer_of, with the same two forms of name and the same duty to
   delete the handle. */
static ZorvaneDataReader* reader_of(ZorvaneConfiguredParticipant* participant, const char* name) {
  ZorvaneDataReader* reader = NULL;
  CHECK_INT(zorvane_configured_participant_get_datareader(participant, name, &reader), ZorvaneOk);
  return reader;
}

/* A whole sample: the XCDR1 header, `id` and padding, and the double 1.5. */
static void sample(uint8_t out[kWhole], uint8_t id) {
  /* 1.5 is 0x3ff8000000000000 as an IEEE double; stored low byte first, it ends in f8 3f. */
  static const uint8_t kOneAndAHalf[8] = {0, 0, 0, 0, 0, 0, 0xf8, 0x3f};
  /* Clearing everything first fixes the padding and the upper bytes of the id as well, so the
     received bytes can be compared whole with memcmp. */
  memset(out, 0, kWhole);
  /* The second header byte set to 1 marks the body as little-endian CDR, which is why the id's low
     byte goes first, at offset 4. */
  out[1] = 0x01;
  out[4] = id;
  /* Alignment counts from the end of the 4-byte header: the long fills body bytes 0 to 3, the
     double needs a multiple of 8, so it starts at body byte 8, which is offset 12 here. */
  memcpy(out + 12, kOneAndAHalf, sizeof kOneAndAHalf);
}

/* The next sample the reader takes is `want` (within ten seconds), and nothing follows it. */
static void takes_only(ZorvaneDataReader* reader, const uint8_t want[kWhole]) {
  CHECK(wait_for_data(reader));
  /* Larger than a sample, so that one of the wrong length is caught by the size check below. */
  uint8_t got[64];
  size_t size = 0;
  uint8_t valid = 0;
  CHECK_INT(zorvane_datareader_take_serialized(reader, got, sizeof got, &size, &valid), ZorvaneOk);
  CHECK_INT(valid, 1);
  CHECK_INT(size, kWhole);
  CHECK(memcmp(got, want, kWhole) == 0);
  /* This take does not wait, so it shows that no further sample is queued now, not that none can
     arrive later. The callers write one whole sample before each call, and a stray earlier one
     would be taken in its place above. */
  CHECK_INT(zorvane_datareader_take_serialized(reader, got, sizeof got, &size, &valid),
            ZorvaneNoData);
}

static void delete_writer_and_reader(ZorvaneDataWriter* writer, ZorvaneDataReader* reader) {
  CHECK_INT(zorvane_delete_datawriter(writer), ZorvaneOk);
  CHECK_INT(zorvane_delete_datareader(reader), ZorvaneOk);
}

/* Looks up W1 twice, by bare name and by key, and sends one sample through each handle to the same
   reader. */
static void the_declared_writer_by_either_name_reaches_a_peer(void) {
  ZorvaneConfiguredParticipant* writing = configured("PartLib::P1");
  ZorvaneConfiguredParticipant* reading = configured("PartLib::P2");
  ZorvaneDataWriter* by_name = writer_of(writing, "W1");
  ZorvaneDataWriter* by_key = writer_of(writing, "Pub::W1");
  ZorvaneDataReader* reader = reader_of(reading, "R1");
  /* Writing has to wait for the match, since a sample written before it need not reach the reader. */
  CHECK(wait_matched(by_name, reader, 1));
  uint8_t bytes[kWhole];
  sample(bytes, 1);
  CHECK_INT(zorvane_datawriter_write_serialized(by_name, bytes, kWhole), ZorvaneOk);
  takes_only(reader, bytes);
  /* A new id makes the second sample differ from the first, so a repeat of the first could not
     pass for it. */
  sample(bytes, 2);
  CHECK_INT(zorvane_datawriter_write_serialized(by_key, bytes, kWhole), ZorvaneOk);
  takes_only(reader, bytes);
  /* Two handles were got for one writer, so two are given back; deleting this one must leave the
     other's deletion answering Ok as well. */
  CHECK_INT(zorvane_delete_datawriter(by_key), ZorvaneOk);
  delete_writer_and_reader(by_name, reader);
  zorvane_configured_participant_destroy(writing);
  zorvane_configured_participant_destroy(reading);
}

static void names_find_one_entity_or_none(void) {
  ZorvaneConfiguredParticipant* writing = configured("PartLib::P1");
  /* Both publishers declare an "X", so only the key can tell them apart. */
  ZorvaneDataWriter* writer = writer_of(writing, "Pub2::X");
  CHECK_INT(zorvane_delete_datawriter(writer), ZorvaneOk);
  /* Plants a known text as the last error. The loop then shows that a name not found is reported
     by its code alone and leaves the earlier text in place. */
  store_profile_error("Kept");
  /* Among these are a bare name that two writers share, an undeclared one, a publisher name in the
     wrong case, a key with nothing after the colons, and the key of a reader that belongs to P2. */
  static const char* const kNone[] = {"X", "W3", "pub::W1", "Pub::", "", "Sub::R1"};
  for (size_t i = 0; i < sizeof kNone / sizeof kNone[0]; ++i) {
    check_row(kNone[i]);
    /* The variable still holds the handle deleted above, so it is cleared to make the NULL check
       after the call mean something. */
    writer = NULL;
    CHECK_INT(zorvane_configured_participant_get_datawriter(writing, kNone[i], &writer),
              ZorvaneNotFound);
    CHECK(writer == NULL);
    CHECK_TEXT(last_error(), "QoS profile not found: Kept");
  }
  check_row(NULL);
  ZorvaneDataReader* reader = NULL;
  /* R1 is declared, but under P2: a lookup covers only the entities of the participant it is
     given. */
  CHECK_INT(zorvane_configured_participant_get_datareader(writing, "R1", &reader), ZorvaneNotFound);

  /* From here each call has one NULL argument, and the error text must name that argument. */
  CHECK_INT(zorvane_configured_participant_get_datawriter(NULL, "W1", &writer), ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: configured");
  CHECK_INT(zorvane_configured_participant_get_datawriter(writing, NULL, &writer),
            ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: name");
  CHECK_INT(zorvane_configured_participant_get_datareader(writing, "R1", NULL), ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: out");
  /* The byte 0xff cannot occur in UTF-8, so the name is refused as a bad parameter and not merely
     as one that is not found. */
  CHECK_INT(zorvane_configured_participant_get_datawriter(writing, "\xff", &writer),
            ZorvaneBadParameter);
  /* A handle of another kind. */
  ZorvaneDataWriter* other = writer_of(writing, "W1");
  CHECK_INT(zorvane_configured_participant_get_datawriter(
                (const ZorvaneConfiguredParticipant*)(const void*)other, "W1", &writer),
            ZorvaneBadParameter);
  CHECK_INT(zorvane_delete_datawriter(other), ZorvaneOk);
  zorvane_configured_participant_destroy(writing);
  zorvane_configured_participant_destroy(NULL);
}

/* 16 bytes leave the double cut short: refused with the decoder's text on each road, keyed
 * type or keyless, and the reader gets only the whole sample written after them. */
static void undecodable_bytes_are_refused_and_reach_no_reader(void) {
  ZorvaneConfiguredParticipant* writing = configured("PartLib::P1");
  ZorvaneConfiguredParticipant* reading = configured("PartLib::P2");
  /* One layout serves both types, since each is a long followed by a double; sample() can
     therefore fill either. The loop bound below is a literal 2 and must grow with this table. */
  static const char* const kPairs[][2] = {{"W1", "R1"}, {"N1", "RN"}};
  for (size_t i = 0; i < 2; ++i) {
    check_row(kPairs[i][0]);
    ZorvaneDataWriter* writer = writer_of(writing, kPairs[i][0]);
    ZorvaneDataReader* reader = reader_of(reading, kPairs[i][1]);
    CHECK(wait_matched(writer, reader, 1));
    uint8_t bytes[kWhole];
    sample(bytes, 7);
    store_profile_error("Kept");
    /* The 16 bytes are the header, the long, the padding and only 4 of the double's 8 bytes. */
    CHECK_INT(zorvane_datawriter_write_serialized(writer, bytes, 16), ZorvaneError);
    /* The planted text must be gone: unlike a failed name lookup, a refused write replaces the
       last error. */
    CHECK(strlen(last_error()) > 0 && strcmp(last_error(), "QoS profile not found: Kept") != 0);
    CHECK_INT(zorvane_datawriter_write_serialized_w_timestamp(writer, bytes, 16, 5, 0),
              ZorvaneError);
    uint8_t* data = NULL;
    size_t capacity = 0;
    ZorvaneSerializedWriteLoan* loan = NULL;
    /* Preparing only hands out memory for 16 bytes, so it succeeds; the content is judged at the
       commit. */
    CHECK_INT(zorvane_datawriter_prepare_serialized_write(writer, 16, &data, &capacity, &loan),
              ZorvaneOk);
    if (loan != NULL) {
      memcpy(data, bytes, 16);
      CHECK_INT(zorvane_datawriter_commit_serialized_write(writer, loan, 16), ZorvaneError);
      /* A refused commit does not use up the loan. It still has to be given back, and the abort
         must accept it. */
      CHECK_INT(zorvane_datawriter_abort_serialized_write(loan), ZorvaneOk);
    }
    /* The same buffer at full length goes through, which shows that the writer is still usable
       after three refusals. */
    CHECK_INT(zorvane_datawriter_write_serialized(writer, bytes, kWhole), ZorvaneOk);
    takes_only(reader, bytes);
    /* Deleted in each round, while the two participants serve both rounds. */
    delete_writer_and_reader(writer, reader);
  }
  check_row(NULL);
  zorvane_configured_participant_destroy(writing);
  zorvane_configured_participant_destroy(reading);
}

static void failures_and_the_types_of_the_file(void) {
  ZorvaneConfiguredParticipant* made = NULL;
  CHECK_INT(zorvane_create_participant_from_config(NULL, "PartLib::Nope", &made), ZorvaneError);
  CHECK_TEXT(last_error(), "Participant declaration not found: PartLib::Nope");
  CHECK(made == NULL);
  CHECK_INT(zorvane_create_participant_from_config(NULL, NULL, &made), ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: path");
  CHECK_INT(zorvane_create_participant_from_config(NULL, "PartLib::P1", NULL), ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: out");
  CHECK_INT(zorvane_create_participant_from_config(NULL, "\xff", &made), ZorvaneBadParameter);

  ZorvaneDynamicTypeSupport* support = NULL;
  /* No participant exists in this case: the type is found from what main loaded for the process. */
  CHECK_INT(zorvane_get_dynamic_type_support("Reading", &support), ZorvaneOk);
  CHECK(support != NULL);
  zorvane_dynamic_type_support_destroy(support);
  CHECK_INT(zorvane_get_dynamic_type_support("Nope", &support), ZorvaneError);
  CHECK_TEXT(last_error(), "XML types: type 'Nope' not found");
  CHECK_INT(zorvane_get_dynamic_type_support(NULL, &support), ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: type_name");
  CHECK_INT(zorvane_get_dynamic_type_support("Reading", NULL), ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: out");
}

/* After the destroy the handles got from it answer 20, and each can still be given back. */
static void handles_outlive_their_participant(void) {
  ZorvaneConfiguredParticipant* writing = configured("PartLib::P1");
  ZorvaneConfiguredParticipant* reading = configured("PartLib::P2");
  ZorvaneDataWriter* writer = writer_of(writing, "W1");
  ZorvaneDataReader* reader = reader_of(reading, "R1");
  /* The participants go first while the writer and reader handles are still held, the reverse of
     the order in the other cases. */
  zorvane_configured_participant_destroy(writing);
  zorvane_configured_participant_destroy(reading);
  uint8_t bytes[kWhole];
  sample(bytes, 3);
  CHECK_INT(zorvane_datawriter_write_serialized(writer, bytes, kWhole), ZorvaneAlreadyDeleted);
  size_t size = 0;
  uint8_t valid = 0;
  CHECK_INT(zorvane_datareader_take_serialized(reader, bytes, kWhole, &size, &valid),
            ZorvaneAlreadyDeleted);
  delete_writer_and_reader(writer, reader);
}

/* Linux lists one entry per thread of the process in this directory. Names starting with a dot are
   the directory's own "." and "..". The result is -1 when the directory cannot be opened. */
static int thread_count(void) {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == NULL) return -1;
  int count = 0;
  for (struct dirent* entry = readdir(tasks); entry != NULL; entry = readdir(tasks)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(tasks);
  return count;
}

static void sleep_ms(long ms) {
  /* Split because tv_nsec must stay below one billion: 1500 ms becomes 1 s and 500000000 ns. */
  const struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&pause, NULL);
}

/* Polls for up to ten seconds: whether the process came back to at most `threads` threads. */
static int back_to(int threads) {
  for (int i = 0; i < 1000; ++i) {
    if (thread_count() <= threads) return 1;
    sleep_ms(10);
  }
  fprintf(stderr, "threads: %d, before: %d\n", thread_count(), threads);
  return 0;
}

static void delete_then_destroy_leaves_no_thread_behind(void) {
  /* The threads the earlier cases' participants left are gone first. */
  int before = thread_count();
  /* The baseline counts as steady after 20 equal readings in a row, about 200 ms. Any change
     restarts the run: readings 9, 9, 7 after a first 9 give settled 1, 2, then 0 with before at 7.
     There is no time limit, so it waits as long as the count keeps moving. */
  for (int settled = 0; settled < 20; sleep_ms(10)) {
    const int now = thread_count();
    settled = now == before ? settled + 1 : 0;
    before = now;
  }
  ZorvaneConfiguredParticipant* writing = configured("PartLib::P1");
  ZorvaneDataWriter* writer = writer_of(writing, "W1");
  /* Shows that the participant does run threads of its own; without this the final check could
     pass with nothing to clean up. */
  CHECK(thread_count() > before);
  CHECK_INT(zorvane_delete_datawriter(writer), ZorvaneOk);
  zorvane_configured_participant_destroy(writing);
  CHECK(back_to(before));
}

int main(void) {
  /* An array and not a pointer to the literal, because mkdtemp writes the chosen name over the six
     X characters. */
  char dir[] = "/tmp/zorvane_configured_XXXXXX";
  if (mkdtemp(dir) == NULL) return 1;
  /* The directory name takes 30 characters and "/system.xml" 11, so 42 bytes with the terminator
     are enough. */
  char path[64];
  snprintf(path, sizeof path, "%s/system.xml", dir);
  FILE* file = fopen(path, "w");
  if (file == NULL) return 1;
  fputs(kSystem, file);
  /* Closing flushes the text to the file, which must happen before the library opens it by path. */
  fclose(file);
  const char* paths[] = {path};
  const int32_t loaded = zorvane_load_profiles(paths, 1);
  /* Removed whether or not the load succeeded, and before any case runs: the participants are made
     from what was loaded, not from the file. The file goes first because rmdir only takes an empty
     directory. */
  unlink(path);
  rmdir(dir);
  if (loaded != ZorvaneOk) {
    fprintf(stderr, "loading the declarations: %s\n", last_error());
    return 1;
  }
  static const TestCase cases[] = {
      {"the_declared_writer_by_either_name_reaches_a_peer",
       the_declared_writer_by_either_name_reaches_a_peer},
      {"names_find_one_entity_or_none", names_find_one_entity_or_none},
      {"undecodable_bytes_are_refused_and_reach_no_reader",
       undecodable_bytes_are_refused_and_reach_no_reader},
      {"failures_and_the_types_of_the_file", failures_and_the_types_of_the_file},
      {"handles_outlive_their_participant", handles_outlive_their_participant},
      {"delete_then_destroy_leaves_no_thread_behind", delete_then_destroy_leaves_no_thread_behind},
  };
  return RUN_CASES(cases);
}
