/*
 * Checks how settings are read from environment variables: which texts are accepted, what a
 * refused text falls back to and what is logged. Most checks run in a child process that gets its
 * own variables and working directory and hands its result back as text, so values are turned into
 * strings before they are compared. The child matters because some readers keep the first value
 * they see for the life of the process, and because changes to the environment must not reach
 * other tests. A table drives the single reads; separate tests cover changes between reads, the
 * override table, the fragment size and the transport names.
 */
#include "common/env.hpp"

#include <stdlib.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/child_process.hpp"
#include "common/env_access.hpp"
#include "common/fragment_size.hpp"
#include "common/log.hpp"
#include "common/log_lines.hpp"

namespace zorvane::common {
namespace {

using test_support::ChildResult;
using test_support::run_in_child;
using test_support::TempDir;

// ---- Value forms compared by the tables ----

template <class T>
std::string show(const std::optional<T>& v) {
  if (!v) return "none";
  // The bool case must come before the general one, where the unary plus would turn true into 1.
  if constexpr (std::is_same_v<T, bool>) {
    return *v ? "true" : "false";
  } else if constexpr (std::is_same_v<T, Ipv4Address>) {
    return fmt::format("{}.{}.{}.{}", (*v)[0], (*v)[1], (*v)[2], (*v)[3]);
  } else {
    // The unary plus promotes narrow integers to int, so a byte-wide value is printed as digits
    // and not as a character.
    return fmt::format("{}", +*v);
  }
}

// An IPv6 address is written as all 32 hex digits followed by its scope, without shortening, so
// [::1]:7410 shows as 31 zeros, a 1, %0 and the port.
std::string show(const SocketAddress& a) {
  if (const auto* v4 = std::get_if<SocketAddressV4>(&a)) {
    return fmt::format("{}.{}.{}.{}:{}", v4->ip[0], v4->ip[1], v4->ip[2], v4->ip[3], v4->port);
  }
  const auto& v6 = std::get<SocketAddressV6>(a);
  std::string hex;
  for (auto b : v6.ip) hex += fmt::format("{:02x}", b);
  return fmt::format("[{}%{}]:{}", hex, v6.scope_id, v6.port);
}

template <class T>
std::string show_list(const std::vector<T>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    if constexpr (std::is_same_v<T, std::string>) {
      out += items[i];
    } else {
      out += show(items[i]);
    }
  }
  return out + "]";
}

std::string show(TransportKind kind) {
  switch (kind) {
    case TransportKind::Udp:
      return "udp";
    case TransportKind::Tcp:
      return "tcp";
    case TransportKind::Hybrid:
      return "hybrid";
    case TransportKind::Shm:
      return "shm";
  }
  // Reached only by a value outside the enumerators. As the switch has no default, compilers can
  // warn when a new kind is not handled.
  return "?";
}

using Reader = std::function<std::string()>;

// Each reader is a callable, so nothing is read when these constants are built; the read happens
// in the child that calls it. For the paths, commas and colons both separate, empty parts are
// dropped, and USER_QOS_PROFILES.json is used when no path is left and that file exists.
const Reader kQosPaths = [] { return show_list(qos_profile_paths()); };
// "1" and "true" in any case give true. The text is not trimmed, so " 1" is false, just like an
// unset variable.
const Reader kLoopback = [] {
  return std::string(env_use_loopback_interface() ? "true" : "false");
};
const Reader kForceMulticast = [] {
  return std::string(env_force_loopback_multicast() ? "true" : "false");
};
// An entry that does not parse is dropped and the others are kept in order. IPv6 needs brackets, a
// port is required, and the table refuses 65536, "+1" and the octet "01" while it takes the port
// 07400 as 7400.
const Reader kPeers = [] { return show_list(env_initial_peers()); };
// The range is 0 to 255, a leading plus is accepted and blanks are not: "+5" gives 5, while "256"
// and " 5" give nothing.
const Reader kTtl = [] { return show(env_multicast_ttl()); };
const Reader kDataFrag = [] { return show(env_data_frag_size()); };
const Reader kEnvMaxMessage = [] { return show(env_max_message_size()); };
// Reads the same variable as the reader above but yields a usable size. -7 comes back from
// env_max_message_size as parsed, whereas here 0, -1, 70000, "x" and an unset variable all lead to
// 65000.
const Reader kMaxMessage = [] { return std::to_string(max_message_size()); };
// The lambda keeps the pointer and not a copy of the name, so the name must outlive the reader;
// string literals do. Unlike the two loopback readers, env_bool tells a refused text such as "2"
// apart from false.
Reader env_bool_of(const char* name) {
  return [name] { return show(env_bool(name)); };
}
const Reader kNackFragDelay = [] { return show(env_nack_frag_response_delay_ms()); };
const Reader kNackFragRetry = [] { return show(env_nack_frag_retry_ms()); };
const Reader kNackFragMax = [] { return show(env_nack_frag_max_retries()); };
const Reader kNackDelay = [] { return show(env_nack_response_delay_ms()); };
const Reader kBackstop = [] { return show(env_send_credit_backstop_ms()); };
// Refused texts are logged as errors, but an empty value counts as not set and stays silent.
const Reader kExternal = [] { return show(env_external_address()); };
// Like env_bool_of, this holds on to the caller's pointer. An empty port or one that is not UTF-8
// gives nothing without a log line; other bad texts are logged.
Reader env_port_of(const char* name) {
  return [name] { return show(env_port(name)); };
}
// This number is trimmed, wide Unicode blanks included, and 0 counts as no value. It may use all
// 64 bits: 18446744073709551615 passes and one more is refused.
const Reader kSedp = [] { return show(env_sedp_heartbeat_ms()); };
// Has no empty result: an unknown name, "tcp " with its blank or an unset variable gives udp.
const Reader kTransport = [] { return show(env_transport()); };
// A text that is not a number gives 1048576, but an explicit 0 is kept as 0.
const Reader kShm = [] { return std::to_string(env_shm_buffer_size()); };

// One read to check. Nothing ties the variable to the reader, so a row has to name the variable
// its reader looks at, or the text has no effect.
struct Case {
  const char* variable;
  std::optional<std::string> text;  // nothing: unset
  Reader reader;
  std::string expected;
  std::string log = {};  // the message logged at error, if any
  bool profile_file_present = false;
};

std::string bad(const std::string& var, const std::string& text, const std::string& why) {
  return "Invalid " + var + " value '" + text + "': " + why + ". Falling back to default.";
}

// Digits are judged from the left and the first problem is reported: "99999x" is too large for a
// port before its x is reached, while "74a0" fails on the letter.
const char* const kTooLarge = "number too large to fit in target type";
const char* const kBadDigit = "invalid digit found in string";

// Every reader: unset, good texts, edges of the range and the texts the rules refuse.
const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"DDS_QOS_PROFILE", "a.json: b.xml,,c.json", kQosPaths, "[a.json, b.xml, c.json]"},
      {"DDS_QOS_PROFILE", " , : ", kQosPaths, "[]"},
      {"DDS_QOS_PROFILE", " , : ", kQosPaths, "[USER_QOS_PROFILES.json]", "", true},
      {"DDS_QOS_PROFILE", std::nullopt, kQosPaths, "[USER_QOS_PROFILES.json]", "", true},
      {"DDS_QOS_PROFILE", std::nullopt, kQosPaths, "[]"},
      {"DDS_QOS_PROFILE", "x.json", kQosPaths, "[x.json]", "", true},
      {"DDS_QOS_PROFILE", "\xe3\x80\x80p q.json\xc2\xa0", kQosPaths, "[p q.json]"},
      {"DDS_QOS_PROFILE", "bad\xff.json", kQosPaths, "[]"},

      {"ZORVANE_USE_LOOPBACK_INTERFACE", "TRUE", kLoopback, "true"},
      {"ZORVANE_USE_LOOPBACK_INTERFACE", "1", kLoopback, "true"},
      {"ZORVANE_USE_LOOPBACK_INTERFACE", "yes", kLoopback, "false"},
      {"ZORVANE_USE_LOOPBACK_INTERFACE", "0", kLoopback, "false"},
      {"ZORVANE_USE_LOOPBACK_INTERFACE", " 1", kLoopback, "false"},
      {"ZORVANE_USE_LOOPBACK_INTERFACE", std::nullopt, kLoopback, "false"},
      {"ZORVANE_FORCE_LOOPBACK_MULTICAST", "tRuE", kForceMulticast, "true"},
      {"ZORVANE_FORCE_LOOPBACK_MULTICAST", "true ", kForceMulticast, "false"},

      {"ZORVANE_INITIAL_PEERS", "10.0.0.1:7400, bad, [::1]:7410", kPeers,
       "[10.0.0.1:7400, [00000000000000000000000000000001%0]:7410]"},
      {"ZORVANE_INITIAL_PEERS", "[fe80::1%3]:07400,1.2.3.4,1.2.3.4:65536,01.2.3.4:1,1.2.3:5",
       kPeers, "[[fe800000000000000000000000000001%3]:7400]"},
      {"ZORVANE_INITIAL_PEERS", "[::ffff:1.2.3.4]:1,1.2.3.4:+1,[::1]7400,::1:7400", kPeers,
       "[[00000000000000000000ffff01020304%0]:1]"},
      {"ZORVANE_INITIAL_PEERS", std::nullopt, kPeers, "[]"},

      {"ZORVANE_MULTICAST_TTL", "+5", kTtl, "5"},
      {"ZORVANE_MULTICAST_TTL", "255", kTtl, "255"},
      {"ZORVANE_MULTICAST_TTL", "256", kTtl, "none"},
      {"ZORVANE_MULTICAST_TTL", "-1", kTtl, "none"},
      {"ZORVANE_MULTICAST_TTL", " 5", kTtl, "none"},
      {"ZORVANE_MULTICAST_TTL", "", kTtl, "none"},

      {"ZORVANE_DATA_FRAG_SIZE", "-2147483648", kDataFrag, "-2147483648"},
      {"ZORVANE_DATA_FRAG_SIZE", "2147483648", kDataFrag, "none"},
      {"ZORVANE_DATA_FRAG_SIZE", "-2147483649", kDataFrag, "none"},
      {"ZORVANE_DATA_FRAG_SIZE", "-", kDataFrag, "none"},
      {"ZORVANE_MAX_MESSAGE_SIZE", "-7", kEnvMaxMessage, "-7"},
      {"ZORVANE_MAX_MESSAGE_SIZE", "1400", kMaxMessage, "1400"},
      {"ZORVANE_MAX_MESSAGE_SIZE", "1", kMaxMessage, "1"},
      {"ZORVANE_MAX_MESSAGE_SIZE", "65000", kMaxMessage, "65000"},
      {"ZORVANE_MAX_MESSAGE_SIZE", "0", kMaxMessage, "65000"},
      {"ZORVANE_MAX_MESSAGE_SIZE", "-1", kMaxMessage, "65000"},
      {"ZORVANE_MAX_MESSAGE_SIZE", "70000", kMaxMessage, "65000"},
      {"ZORVANE_MAX_MESSAGE_SIZE", "x", kMaxMessage, "65000"},
      {"ZORVANE_MAX_MESSAGE_SIZE", std::nullopt, kMaxMessage, "65000"},

      {"ZORVANE_DISABLE_PREEMPTIVE", "False", env_bool_of("ZORVANE_DISABLE_PREEMPTIVE"), "false"},
      {"ZORVANE_DISABLE_PREEMPTIVE", "1", env_bool_of("ZORVANE_DISABLE_PREEMPTIVE"), "true"},
      {"ZORVANE_DISABLE_SAME_HOST_LOOPBACK", "TRUE",
       env_bool_of("ZORVANE_DISABLE_SAME_HOST_LOOPBACK"), "true"},
      {"ZORVANE_DISABLE_PIGGYBACK_HEARTBEAT_DEFAULT", "0",
       env_bool_of("ZORVANE_DISABLE_PIGGYBACK_HEARTBEAT_DEFAULT"), "false"},
      {"ZORVANE_DISABLE_PREEMPTIVE", "2", env_bool_of("ZORVANE_DISABLE_PREEMPTIVE"), "none"},
      {"ZORVANE_DISABLE_PREEMPTIVE", "", env_bool_of("ZORVANE_DISABLE_PREEMPTIVE"), "none"},
      {"ZORVANE_DISABLE_PREEMPTIVE", " true", env_bool_of("ZORVANE_DISABLE_PREEMPTIVE"), "none"},
      {"ZORVANE_DISABLE_PREEMPTIVE", std::nullopt, env_bool_of("ZORVANE_DISABLE_PREEMPTIVE"),
       "none"},

      {"ZORVANE_NACK_FRAG_RESPONSE_DELAY_MS", "4294967295", kNackFragDelay, "4294967295"},
      {"ZORVANE_NACK_FRAG_RESPONSE_DELAY_MS", "4294967296", kNackFragDelay, "none"},
      {"ZORVANE_NACK_FRAG_RETRY_MS", "+0", kNackFragRetry, "0"},
      {"ZORVANE_NACK_FRAG_RETRY_MS", "", kNackFragRetry, "none"},
      {"ZORVANE_NACK_FRAG_MAX_RETRIES", "10", kNackFragMax, "10"},
      {"ZORVANE_NACK_FRAG_MAX_RETRIES", "-0", kNackFragMax, "none"},
      {"ZORVANE_NACK_RESPONSE_DELAY_MS", "0", kNackDelay, "0"},
      {"ZORVANE_NACK_RESPONSE_DELAY_MS", "1e3", kNackDelay, "none"},
      {"ZORVANE_SEND_CREDIT_BACKSTOP_MS", "250", kBackstop, "250"},
      {"ZORVANE_SEND_CREDIT_BACKSTOP_MS", std::nullopt, kBackstop, "none"},

      {"ZORVANE_EXTERNAL_ADDRESS", "10.0.0.5", kExternal, "10.0.0.5"},
      {"ZORVANE_EXTERNAL_ADDRESS", "myhost", kExternal, "none",
       bad("ZORVANE_EXTERNAL_ADDRESS", "myhost", "invalid IPv4 address syntax")},
      {"ZORVANE_EXTERNAL_ADDRESS", "1.2.3.256", kExternal, "none",
       bad("ZORVANE_EXTERNAL_ADDRESS", "1.2.3.256", "invalid IPv4 address syntax")},
      {"ZORVANE_EXTERNAL_ADDRESS", " 10.0.0.5", kExternal, "none",
       bad("ZORVANE_EXTERNAL_ADDRESS", " 10.0.0.5", "invalid IPv4 address syntax")},
      {"ZORVANE_EXTERNAL_ADDRESS", "", kExternal, "none"},
      {"ZORVANE_EXTERNAL_ADDRESS", std::nullopt, kExternal, "none"},

      {"ZORVANE_META_PORT", "+7400", env_port_of("ZORVANE_META_PORT"), "7400"},
      {"ZORVANE_META_PORT", "", env_port_of("ZORVANE_META_PORT"), "none"},
      {"ZORVANE_META_PORT", "70000", env_port_of("ZORVANE_META_PORT"), "none",
       bad("ZORVANE_META_PORT", "70000", kTooLarge)},
      {"ZORVANE_META_PORT", "+", env_port_of("ZORVANE_META_PORT"), "none",
       bad("ZORVANE_META_PORT", "+", kBadDigit)},
      {"ZORVANE_META_PORT", "-1", env_port_of("ZORVANE_META_PORT"), "none",
       bad("ZORVANE_META_PORT", "-1", kBadDigit)},
      // Not UTF-8: counts as unset, so no log either.
      {"ZORVANE_META_PORT", "74\xff", env_port_of("ZORVANE_META_PORT"), "none"},
      {"ZORVANE_USER_PORT", "7411", env_port_of("ZORVANE_USER_PORT"), "7411"},
      {"ZORVANE_USER_PORT", "74a0", env_port_of("ZORVANE_USER_PORT"), "none",
       bad("ZORVANE_USER_PORT", "74a0", kBadDigit)},
      {"ZORVANE_USER_PORT", "99999x", env_port_of("ZORVANE_USER_PORT"), "none",
       bad("ZORVANE_USER_PORT", "99999x", kTooLarge)},

      {"ZORVANE_SEDP_HEARTBEAT_MS", " 250 ", kSedp, "250"},
      {"ZORVANE_SEDP_HEARTBEAT_MS", "\t+5\xe3\x80\x80", kSedp, "5"},
      {"ZORVANE_SEDP_HEARTBEAT_MS", "18446744073709551615", kSedp, "18446744073709551615"},
      {"ZORVANE_SEDP_HEARTBEAT_MS", "18446744073709551616", kSedp, "none"},
      {"ZORVANE_SEDP_HEARTBEAT_MS", "0", kSedp, "none"},
      {"ZORVANE_SEDP_HEARTBEAT_MS", "  ", kSedp, "none"},
      {"ZORVANE_SEDP_HEARTBEAT_MS", std::nullopt, kSedp, "none"},

      {"ZORVANE_TRANSPORT", "TCP", kTransport, "tcp"},
      {"ZORVANE_TRANSPORT", "Hybrid", kTransport, "hybrid"},
      {"ZORVANE_TRANSPORT", "shm", kTransport, "shm"},
      {"ZORVANE_TRANSPORT", "tcp ", kTransport, "udp"},
      {"ZORVANE_TRANSPORT", "quic", kTransport, "udp"},
      {"ZORVANE_TRANSPORT", std::nullopt, kTransport, "udp"},

      {"ZORVANE_SHM_BUFFER_SIZE", "0", kShm, "0"},
      {"ZORVANE_SHM_BUFFER_SIZE", "18446744073709551615", kShm, "18446744073709551615"},
      {"ZORVANE_SHM_BUFFER_SIZE", "abc", kShm, "1048576"},
      {"ZORVANE_SHM_BUFFER_SIZE", "", kShm, "1048576"},
      {"ZORVANE_SHM_BUFFER_SIZE", std::nullopt, kShm, "1048576"},
  };
  return all;
}

// A single log line as "[level][target][thread] message"; the whole text otherwise.
std::string without_time(const std::string& out) {
  // The time changes from run to run, so it is left out of the comparison. Output that is not
  // exactly one parsed line is returned whole, which makes a failed comparison show everything the
  // child printed.
  auto lines = test_support::parse_log_text(out);
  if (lines.size() != 1 || lines[0].level.empty()) return out;
  const auto& l = lines[0];
  return "[" + l.level + "][" + l.target + "][" + l.thread + "] " + l.message + "\n";
}

// Each case runs in its own child with console logging on, so the read-once cells are fresh
// and a log line, if any, lands on the child's standard output.
TEST(EnvReaders, Table) {
  for (const Case& c : cases()) {
    const std::string label =
        std::string(c.variable) + "=" + (c.text ? "'" + *c.text + "'" : "unset");
    TempDir dir;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the child starts with this directory as its working directory.
    if (c.profile_file_present) std::ofstream(dir.path() / "USER_QOS_PROFILES.json") << "{}";
    ChildResult r = run_in_child({{"ZORVANE_LOG_TYPE", "console"},
                                  {"ZORVANE_CONSOLE_LOG_LEVEL", "trace"},
                                  {c.variable, c.text}},
                                 dir.path(), [&c] {
                                   // Logging has to be set up before the read, or an error from
                                   // the reader would have nowhere to go.
                                   init_logging();
                                   return c.reader();
                                 });
    EXPECT_EQ(r.exit_code, 0) << label;
    EXPECT_EQ(r.report, c.expected) << label;
    if (c.log.empty()) {
      // With the console level at trace, empty output shows that the reader refused or accepted
      // the text without logging at any level.
      EXPECT_EQ(r.out, "") << label;
    } else {
      EXPECT_EQ(without_time(r.out), "[ERROR][zorvane::common::env][unknown] " + c.log + "\n")
          << label;
    }
  }
}

TEST(EnvReaders, BadPortIsNotLoggedWhenLoggingIsOff) {
  TempDir dir;
  ChildResult r = run_in_child({{"ZORVANE_META_PORT", "70000"}}, dir.path(), [] {
    init_logging();
    return show(env_port("ZORVANE_META_PORT"));
  });
  EXPECT_EQ(r.report, "none");
  // The port is refused, yet no log type was given to the child, so neither output stream may hold
  // a message.
  EXPECT_EQ(r.out + r.err, "");
}

TEST(EnvReaders, ReadOnceValuesIgnoreLaterChanges) {
  TempDir dir;
  ChildResult r = run_in_child({{"ZORVANE_TRANSPORT", "TCP"},
                                {"ZORVANE_SEDP_HEARTBEAT_MS", "250"},
                                {"ZORVANE_SHM_BUFFER_SIZE", "4096"}},
                               dir.path(), [] {
                                 // These first calls fix all three values. The changes below use
                                 // setenv, an override and unsetenv, one for each variable, and
                                 // none of them may show in the second read.
                                 std::string out = kTransport() + " " + kSedp() + " " + kShm();
                                 ::setenv("ZORVANE_TRANSPORT", "shm", 1);
                                 set_env_override("ZORVANE_SEDP_HEARTBEAT_MS", "9");
                                 ::unsetenv("ZORVANE_SHM_BUFFER_SIZE");
                                 return out + " / " + kTransport() + " " + kSedp() + " " + kShm();
                               });
  EXPECT_EQ(r.report, "tcp 250 4096 / tcp 250 4096");
}

TEST(EnvReaders, OtherReadersSeeEachChange) {
  TempDir dir;
  ChildResult r = run_in_child({{"ZORVANE_NACK_RESPONSE_DELAY_MS", "1"}}, dir.path(), [] {
    // In contrast to the read-once values, this reader looks the variable up on each call, so the
    // second read gives 2.
    std::string out = kNackDelay();
    ::setenv("ZORVANE_NACK_RESPONSE_DELAY_MS", "2", 1);
    return out + " " + kNackDelay();
  });
  EXPECT_EQ(r.report, "1 2");
}

// The setters go to the library's table: readers see them, the process environment does not
// change.
TEST(EnvOverrides, SettersAreSeenByReadersAndLeaveTheEnvironmentAlone) {
  TempDir dir;
  ChildResult r = run_in_child(
      {{"ZORVANE_MULTICAST_TTL", "3"}, {"DDS_QOS_PROFILE", "real.json"}}, dir.path(), [] {
        std::string out = kTtl() + " " + kQosPaths();
        // 0 is a valid value and must read back as "0", not as unset.
        set_env_multicast_ttl(0);
        set_env_qos_profile("a.json, b.xml");
        set_env_default_qos_profile("lib::profile");
        out += " / " + kTtl() + " " + kQosPaths() + " " +
               read_env("DDS_DEFAULT_QOS_PROFILE").value_or("none");
        set_env_multicast_ttl(255);
        out += " " + kTtl();
        // getenv goes past the override table, so it shows what the process environment holds:
        // still 3 and real.json. It returns null for a missing variable, hence the checks before
        // formatting.
        const char* ttl = ::getenv("ZORVANE_MULTICAST_TTL");
        const char* profile = ::getenv("DDS_QOS_PROFILE");
        const char* def = ::getenv("DDS_DEFAULT_QOS_PROFILE");
        out += fmt::format(" / {} {} {}", ttl ? ttl : "unset", profile ? profile : "unset",
                           def ? def : "unset");
        return out;
      });
  EXPECT_EQ(r.report, "3 [real.json] / 0 [a.json, b.xml] lib::profile 255 / 3 real.json unset");
}

// A cleared override gives the real environment back, also for a name the environment lacks.
TEST(EnvOverrides, ClearedOverrideReadsTheEnvironmentAgain) {
  TempDir dir;
  ChildResult r = run_in_child({{"ZORVANE_DATA_FRAG_SIZE", "1300"}}, dir.path(), [] {
    set_env_override("ZORVANE_DATA_FRAG_SIZE", "1200");
    set_env_override("ZORVANE_NO_SUCH_SETTING", "x");
    std::string out = read_env("ZORVANE_DATA_FRAG_SIZE").value_or("none") + " " +
                      read_env("ZORVANE_NO_SUCH_SETTING").value_or("none");
    clear_env_override("ZORVANE_DATA_FRAG_SIZE");
    clear_env_override("ZORVANE_NO_SUCH_SETTING");
    // Clearing a name that was never overridden must do nothing and not fail.
    clear_env_override("ZORVANE_NEVER_SET");
    return out + " / " + read_env("ZORVANE_DATA_FRAG_SIZE").value_or("none") + " " +
           read_env("ZORVANE_NO_SUCH_SETTING").value_or("none");
  });
  EXPECT_EQ(r.report, "1200 x / 1300 none");
}

TEST(EnvOverrides, ReadOnceValueTakesAnOverrideSetBeforeItsFirstRead) {
  TempDir dir;
  ChildResult r = run_in_child({{"ZORVANE_TRANSPORT", "tcp"}}, dir.path(), [] {
    // The override comes before the first read, so it is the value that gets kept. It wins over
    // "tcp" from the environment.
    set_env_override("ZORVANE_TRANSPORT", "SHM");
    return kTransport();
  });
  EXPECT_EQ(r.report, "shm");
}

TEST(FragmentSize, FromQosOrTheVariable) {
  struct Row {
    std::int32_t max_size;
    std::optional<std::string> variable;
    std::uint32_t expected;
  };
  // A positive size is used up to 65000, whatever the variable says: 70000 gives 65000 and 1 stays
  // 1. Zero or less hands over to the variable, so 0 with "1200" gives 1200. If that is unset, not
  // a number, not positive or above 65000, the result is 65000.
  const Row rows[] = {
      {70000, "1200", 65000}, {65000, std::nullopt, 65000}, {1, "1200", 1},
      {0, "1200", 1200},      {0, std::nullopt, 65000},     {0, "0", 65000},
      {-5, "65001", 65000},   {-5, "65000", 65000},         {-5, "abc", 65000},
      {0, "-3", 65000},
  };
  TempDir dir;
  for (const Row& row : rows) {
    // A fresh child for each row keeps one row's variable from reaching the next; a row without a
    // text runs with the variable unset.
    ChildResult r = run_in_child({{"ZORVANE_DATA_FRAG_SIZE", row.variable}}, dir.path(), [&row] {
      return std::to_string(writer_fragment_size(row.max_size));
    });
    EXPECT_EQ(r.report, std::to_string(row.expected))
        << row.max_size << " with " << row.variable.value_or("unset");
  }
}

TEST(TransportType, NamesAndTheErrorText) {
  EXPECT_EQ(parse_transport_type("udp"), TransportKind::Udp);
  EXPECT_EQ(parse_transport_type("TcP"), TransportKind::Tcp);
  EXPECT_EQ(parse_transport_type("HYBRID"), TransportKind::Hybrid);
  EXPECT_EQ(parse_transport_type("Shm"), TransportKind::Shm);
  // Neither blanks nor shortened names are accepted. The error repeats the text as given, unlike
  // env_transport, which quietly turns such a text into udp.
  for (const char* text : {"", " udp", "udp ", "quic", "sh"}) {
    auto kind = parse_transport_type(text);
    ASSERT_FALSE(kind) << text;
    EXPECT_EQ(kind.error(), std::string("Invalid transport type: ") + text +
                                ". Valid options are 'udp', 'tcp', 'hybrid', or 'shm'");
  }
  // Pins the numeric value, so reordering the enumerators fails here even though the names still
  // parse.
  EXPECT_EQ(static_cast<int>(TransportKind::Shm), 3);
}

}  // namespace
}  // namespace zorvane::common
