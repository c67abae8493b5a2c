/* Participant properties through the C API, and the multicast time-to-live a participant sends
 * its announcements with. */
#define _DEFAULT_SOURCE /* ip_mreq, IP_RECVTTL */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "check.h"
#include "zorvane/zorvane.h"

/* Drives the property calls of a participant QoS object through the C API, then checks that the
   multicast time-to-live set there reaches the wire. The first three cases each take a QoS object
   from fresh_qos, change it step by step and destroy it, so a check depends on the calls above it
   in the same case. Listings go through the callback remember, which fills a Listed record with a
   call count and the last entry seen. The last case creates a real participant and reads one of
   its announcements from a multicast socket. */
typedef struct Listed {
  int calls;
  /* The call count at which remember answers nonzero and ends the listing: 1 captures the first
     entry, while 100 is more than these cases store and lets a listing run to its end. */
  int stop_after;
  char name[128];
  char value[64];
} Listed;

static int remember(const char* name, const char* value, void* user_data) {
  Listed* listed = user_data;
  ++listed->calls;
  /* At most 127 characters are copied, so the last byte stays zero from the record's initializer.
     strncpy pads a shorter name with zeros, so nothing of a longer earlier name remains. */
  strncpy(listed->name, name, sizeof listed->name - 1);
  strncpy(listed->value, value, sizeof listed->value - 1);
  return listed->calls >= listed->stop_after;
}

static ZorvaneDomainParticipantQos* fresh_qos(void) {
  ZorvaneDomainParticipantQos* qos = NULL;
  CHECK_INT(zorvane_participant_qos_create_default(&qos), ZorvaneOk);
  return qos;
}

static void set_find_and_remove(void) {
  ZorvaneDomainParticipantQos* qos = fresh_qos();
  uint8_t buf[8];
  /* 99 is the length of no value here, so a call that leaves len alone is noticed. */
  size_t len = 99;
  check_row("a second value for a name replaces the first, in its place");
  CHECK_INT(zorvane_participant_qos_add_property(qos, "a", "1", 1), ZorvaneOk);
  CHECK_INT(zorvane_participant_qos_add_property(qos, "b", "x", 0), ZorvaneOk);
  CHECK_INT(zorvane_participant_qos_add_property(qos, "a", "2", 0), ZorvaneOk);
  Listed listed = {0, 100, "", ""};
  CHECK_INT(zorvane_participant_qos_get_properties_with_prefix(qos, "", remember, &listed),
            ZorvaneOk);
  CHECK_INT(listed.calls, 2);
  CHECK_TEXT(listed.name, "b"); /* the last one listed: a kept its first position */
  check_row("a binary property of the same name leaves the text one");
  static const uint8_t kBytes[] = {9, 9, 9};
  /* Binary properties are kept apart from text ones: with a binary "a" of three bytes present, the
     find below still returns the one byte '2'. */
  CHECK_INT(zorvane_participant_qos_add_binary_property(qos, "a", kBytes, 3, 0), ZorvaneOk);
  CHECK_INT(zorvane_participant_qos_find_property(qos, "a", buf, sizeof buf, &len), ZorvaneOk);
  CHECK_INT(len, 1);
  CHECK_INT(buf[0], '2');
  check_row("a 5-byte value: 4 bytes are too few, 5 get it without a NUL");
  CHECK_INT(zorvane_participant_qos_add_property(qos, "five", "12345", 0), ZorvaneOk);
  /* The filler shows which bytes a call wrote: buf[0] must still be 0x7e after the refused 4-byte
     read, and buf[5] after the 5-byte one, where a NUL would have landed. */
  memset(buf, 0x7e, sizeof buf);
  CHECK_INT(zorvane_participant_qos_find_property(qos, "five", buf, 4, &len),
            ZorvaneBufferTooSmall);
  /* The needed length is reported even on refusal, so a caller can size a buffer and ask again. */
  CHECK_INT(len, 5);
  CHECK_INT(buf[0], 0x7e);
  CHECK_INT(zorvane_participant_qos_find_property(qos, "five", buf, 5, &len), ZorvaneOk);
  CHECK(memcmp(buf, "12345", 5) == 0);
  CHECK_INT(buf[5], 0x7e);
  check_row("an empty value needs no buffer");
  CHECK_INT(zorvane_participant_qos_add_property(qos, "empty", "", 0), ZorvaneOk);
  len = 99;
  CHECK_INT(zorvane_participant_qos_find_property(qos, "empty", NULL, 0, &len), ZorvaneOk);
  CHECK_INT(len, 0);
  check_row("a value with no buffer");
  /* The buffer may be NULL only when there is nothing to copy: the empty value above passed, the
     5-byte one is refused although the stated size would fit. */
  CHECK_INT(zorvane_participant_qos_find_property(qos, "five", NULL, 5, &len), ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: out_buf");
  check_row("absent names");
  /* Set again because an absent name must write 0, not leave the old length. */
  len = 99;
  CHECK_INT(zorvane_participant_qos_find_property(qos, "none", buf, sizeof buf, &len),
            ZorvaneNoData);
  CHECK_INT(len, 0);
  CHECK_INT(zorvane_participant_qos_remove_property(qos, "none"), ZorvaneNoData);
  /* NULL data is accepted with length 0. The removal that follows looks among text properties
     alone, so it finds nothing under this name. */
  CHECK_INT(zorvane_participant_qos_add_binary_property(qos, "only_binary", NULL, 0, 0), ZorvaneOk);
  CHECK_INT(zorvane_participant_qos_remove_property(qos, "only_binary"), ZorvaneNoData);
  check_row("a removal keeps the order of the rest");
  CHECK_INT(zorvane_participant_qos_remove_property(qos, "a"), ZorvaneOk);
  CHECK_INT(zorvane_participant_qos_find_property(qos, "a", buf, sizeof buf, &len), ZorvaneNoData);
  /* Stopping after one call leaves the first entry in the record. The text entries were a, b,
     five, empty, so without a the first must be b. */
  Listed first = {0, 1, "", ""};
  CHECK_INT(zorvane_participant_qos_get_properties_with_prefix(qos, "", remember, &first),
            ZorvaneOk);
  CHECK_TEXT(first.name, "b");
  check_row(NULL);
  CHECK_INT(zorvane_participant_qos_destroy(qos), ZorvaneOk);
}

static void refusals(void) {
  ZorvaneDomainParticipantQos* qos = fresh_qos();
  size_t len = 0;
  Listed listed = {0, 100, "", ""};
  check_row("NULL pointers, named in order");
  /* With three NULL arguments the message names qos, so that one is tested first. */
  CHECK_INT(zorvane_participant_qos_add_property(NULL, NULL, NULL, 0), ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: qos");
  CHECK_INT(zorvane_participant_qos_add_property(qos, "a", NULL, 0), ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: value");
  CHECK_INT(zorvane_participant_qos_add_binary_property(qos, "a", NULL, 1, 0), ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: data");
  /* A NULL buffer of size 0 is not what gets reported here; the missing out_len is. */
  CHECK_INT(zorvane_participant_qos_find_property(qos, "a", NULL, 0, NULL), ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: out_len");
  CHECK_INT(zorvane_participant_qos_get_properties_with_prefix(qos, NULL, remember, &listed),
            ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: prefix");
  check_row("a NULL callback stores no message");
  /* Plants a known error text. The refused call below must return its code and still leave this
     text as the last error. */
  store_profile_error("kept");
  CHECK_INT(zorvane_participant_qos_get_properties_with_prefix(qos, "", NULL, NULL),
            ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "QoS profile not found: kept");
  check_row("texts that are not UTF-8 change nothing");
  /* Three kinds of malformed text: \xff and \xfe occur nowhere in UTF-8, and \xc3 opens a two-byte
     sequence whose second byte is absent. Names, values and prefixes are each tried. */
  CHECK_INT(zorvane_participant_qos_add_property(qos, "bad\xff", "1", 0), ZorvaneBadParameter);
  CHECK_INT(zorvane_participant_qos_add_property(qos, "a", "\xc3", 0), ZorvaneBadParameter);
  CHECK_INT(zorvane_participant_qos_add_binary_property(qos, "\xfe", NULL, 0, 0),
            ZorvaneBadParameter);
  CHECK_INT(zorvane_participant_qos_find_property(qos, "\xfe", NULL, 0, &len), ZorvaneBadParameter);
  CHECK_INT(zorvane_participant_qos_remove_property(qos, "\xfe"), ZorvaneBadParameter);
  CHECK_INT(zorvane_participant_qos_get_properties_with_prefix(qos, "\xfe", remember, &listed),
            ZorvaneBadParameter);
  /* An empty prefix matches every name, so zero calls show that none of the refused adds stored a
     text entry. The record is the one given to the refused listing above, which therefore did not
     reach the callback either. */
  CHECK_INT(zorvane_participant_qos_get_properties_with_prefix(qos, "", remember, &listed),
            ZorvaneOk);
  CHECK_INT(listed.calls, 0);
  check_row(NULL);
  CHECK_INT(zorvane_participant_qos_destroy(qos), ZorvaneOk);
}

static void the_multicast_ttl_property(void) {
  ZorvaneDomainParticipantQos* qos = fresh_qos();
  check_row("listed by prefix once, after a fresh set");
  /* The setter stores its number as decimal text in an ordinary property, which is why the listing
     and find calls can see it. */
  CHECK_INT(zorvane_participant_qos_set_multicast_ttl(qos, 32), ZorvaneOk);
  Listed listed = {0, 100, "", ""};
  CHECK_INT(zorvane_participant_qos_get_properties_with_prefix(qos, "zorvane.transport.", remember,
                                                               &listed),
            ZorvaneOk);
  CHECK_INT(listed.calls, 1);
  CHECK_TEXT(listed.name, "zorvane.transport.UDPv4.multicast_ttl");
  CHECK_TEXT(listed.value, "32");
  check_row("set twice: one entry, the later value");
  CHECK_INT(zorvane_participant_qos_set_multicast_ttl(qos, 5), ZorvaneOk);
  CHECK_INT(zorvane_participant_qos_set_multicast_ttl(qos, 200), ZorvaneOk);
  CHECK_INT(zorvane_participant_qos_add_property(qos, "zorvane.transport.other", "x", 0),
            ZorvaneOk);
  Listed all = {0, 100, "", ""};
  CHECK_INT(zorvane_participant_qos_get_properties_with_prefix(qos, "zorvane.", remember, &all),
            ZorvaneOk);
  /* The time-to-live and "other" make two; a second set that appended instead of replacing would
     make three. */
  CHECK_INT(all.calls, 2);
  uint8_t buf[4] = {0};
  size_t len = 0;
  CHECK_INT(zorvane_participant_qos_find_property(qos, "zorvane.transport.UDPv4.multicast_ttl", buf,
                                                  sizeof buf, &len),
            ZorvaneOk);
  CHECK_INT(len, 3);
  /* Compared by length because find adds no NUL. */
  CHECK(memcmp(buf, "200", 3) == 0);
  check_row("a callback answering 1 is called once");
  /* Two entries match the empty prefix, so a single call proves that the nonzero answer ended the
     listing. */
  Listed once = {0, 1, "", ""};
  CHECK_INT(zorvane_participant_qos_get_properties_with_prefix(qos, "", remember, &once),
            ZorvaneOk);
  CHECK_INT(once.calls, 1);
  check_row(NULL);
  CHECK_INT(zorvane_participant_qos_destroy(qos), ZorvaneOk);
}

/* A socket in the multicast group of domain 0's announcements, sharing the port with the
 * participant's own, that reports each datagram's IP time-to-live; -1 when none can be made. */
static int group_socket(void) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return -1;
  int on = 1;
  /* One second per receive keeps announced_ttl from blocking forever when nothing arrives. */
  struct timeval timeout = {1, 0};
  struct sockaddr_in address;
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  /* The RTPS discovery multicast port for domain 0, so the participant under test must be created
     in domain 0. */
  address.sin_port = htons(7400);
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  struct ip_mreq group;
  group.imr_multiaddr.s_addr = inet_addr("239.255.0.1");
  group.imr_interface.s_addr = htonl(INADDR_LOOPBACK);
  /* SO_REUSEADDR has to be set before bind, or the port could not be shared. IP_RECVTTL asks the
     kernel to attach the time-to-live to each datagram. The first failing call ends the chain, and
     the socket is closed before -1 is returned. */
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      setsockopt(fd, IPPROTO_IP, IP_RECVTTL, &on, sizeof on) != 0 ||
      setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0 ||
      bind(fd, (struct sockaddr*)&address, sizeof address) != 0 ||
      setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

/* The time-to-live of the first RTPS datagram within about 5 s, or -1. */
static int announced_ttl(int fd) {
  int ttl = -1;
  /* Five receives of up to one second each give the limit of about 5 s. A datagram that is not
     RTPS uses up an attempt too. */
  for (int attempt = 0; attempt < 5 && ttl < 0; ++attempt) {
    char data[2048];
    char control[256];
    struct iovec part = {data, sizeof data};
    struct msghdr message;
    /* Cleared and filled again on each attempt because recvmsg overwrites the header, including
       msg_controllen. */
    memset(&message, 0, sizeof message);
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    /* Fewer than 4 covers both the -1 of a timeout and a datagram too short to compare, so memcmp
       reads only received bytes. */
    if (recvmsg(fd, &message, 0) < 4 || memcmp(data, "RTPS", 4) != 0) continue;
    for (struct cmsghdr* c = CMSG_FIRSTHDR(&message); c != NULL; c = CMSG_NXTHDR(&message, c)) {
      if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL) {
        /* Copied rather than read through a pointer, since CMSG_DATA need not be aligned for an
           int. */
        memcpy(&ttl, CMSG_DATA(c), sizeof ttl);
      }
    }
  }
  return ttl;
}

static void a_participant_announces_with_its_ttl(void) {
  /* Opened before the participant exists, so its first announcement can already be caught. */
  int fd = group_socket();
  CHECK(fd >= 0);
  ZorvaneDomainParticipantQos* qos = fresh_qos();
  /* 5 differs from 1, the usual default for multicast sockets, so a setting that was ignored would
     show. */
  CHECK_INT(zorvane_participant_qos_set_multicast_ttl(qos, 5), ZorvaneOk);
  ZorvaneDomainParticipant* participant = NULL;
  CHECK_INT(zorvane_create_participant(NULL, 0, qos, &participant), ZorvaneOk);
  /* The QoS object is destroyed while the participant lives on; the two have separate lifetimes. */
  CHECK_INT(zorvane_participant_qos_destroy(qos), ZorvaneOk);
  if (fd >= 0) {
    CHECK_INT(announced_ttl(fd), 5);
    close(fd);
  }
  CHECK_INT(zorvane_delete_participant(participant), ZorvaneOk);
}

int main(void) {
  static const TestCase kCases[] = {
      {"set, find and remove", set_find_and_remove},
      {"refusals", refusals},
      {"the multicast TTL property", the_multicast_ttl_property},
      {"a participant announces with its TTL", a_participant_announces_with_its_ttl},
  };
  return RUN_CASES(kCases);
}
