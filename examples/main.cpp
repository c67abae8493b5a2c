// An application of the library: one program that publishes or subscribes to keyed samples of
// interop::Msg { @key long id; string message; } through the DCPS API.
//
//   zorvane_example pub|sub TOPIC [-d DOMAIN] [-n COUNT] [-t SECONDS] [-b]
//
// `pub` writes COUNT samples (10) once a reader is matched, ids cycling over ten keys, and
// prints "sent id=<id> message=msg-<n>" for each; `sub` prints "recv id=<id> message=<text>"
// for each sample it takes and ends after COUNT samples or SECONDS (30). Reliable unless -b
// (best effort). Only those lines go to stdout; diagnostics go to stderr.

#include <cstdio>

#include "options.hpp"
#include "publish.hpp"
#include "subscribe.hpp"

int main(int argc, char** argv) {
  const auto options = example::parse_options(argc, argv);
  if (!options) {
    std::fprintf(stderr, "zorvane_example: %s\n%s\n", options.error().c_str(),
                 example::usage(argv[0]).c_str());
    return 2;
  }
  return options->role == example::Role::Publish ? example::run_publisher(*options)
                                                 : example::run_subscriber(*options);
}
