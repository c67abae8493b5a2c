#pragma once

namespace example {

struct Options;

// The publisher side: once a reader is matched (or the time is up), writes `count` samples of
// interop::Msg whose ids cycle over ten keys, prints "sent id=<id> message=msg-<n>" for each,
// waits for their acknowledgements when reliable, and leaves. Answers the exit status.
int run_publisher(const Options& options);

}  // namespace example
