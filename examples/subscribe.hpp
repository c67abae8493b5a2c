#pragma once

namespace example {

struct Options;

// The subscriber side: takes samples of interop::Msg as they come and prints
// "recv id=<id> message=<text>" for each, until `count` samples or `seconds` have passed.
// Answers the exit status.
int run_subscriber(const Options& options);

}  // namespace example
